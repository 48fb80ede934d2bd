#pragma once
// The data reset's part in customers and suppliers.
#include <string>

#include "store/database.h"

namespace pelor::parties {

// Deletes one company's customers with their tag links, customer groups and tags.
void clearCustomers(store::Connection& conn, const std::string& companyId);
// Deletes one company's suppliers with their groups.
void clearSuppliers(store::Connection& conn, const std::string& companyId);

}  // namespace pelor::parties
