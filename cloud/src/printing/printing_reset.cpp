/*
 * Deletes a company's printers, printer verification codes and own print templates, one DELETE per
 * table, leaving print jobs.
 */
#include "printing/printing_reset.h"

namespace pelor::printing {

void clearPrintConfig(store::Connection& conn, const std::string& companyId) {
  for (const char* table : {"printer", "print_verify_code", "print_template"})
    conn.execute(std::string("DELETE FROM ") + table + " WHERE company_id = ?", {companyId});
}

}  // namespace pelor::printing
