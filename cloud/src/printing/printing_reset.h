#pragma once
// The data reset's part in printing: a company's print configuration.
#include <string>

#include "store/database.h"

namespace pelor::printing {

// Deletes the company's printers (with the codes that would bind one) and its own print
// templates with the option values set on them, which printing and the documents' pictures
// render with. The jobs already sent stay, as they do when a printer is deleted; the shared
// template library is no company's.
void clearPrintConfig(store::Connection& conn, const std::string& companyId);

}  // namespace pelor::printing
