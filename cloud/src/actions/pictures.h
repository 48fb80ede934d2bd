#pragma once
// Picture addresses a record keeps (goods, customers and suppliers): the page sends the address
// it shows, the record keeps the storage path of a file this server stored for the company.
#include <string>

#include "actions/action_table.h"

namespace pelor::actions {

// The storage path `address` names, whatever host the page used; refuses "图片地址无效，请重新上传"
// for an outside address, a path out of the company's folder or a file not stored.
std::string ownPicture(const Call& call, const std::string& address);

}  // namespace pelor::actions
