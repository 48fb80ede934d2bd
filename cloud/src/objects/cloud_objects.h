#pragma once
// The cloud objects the page calls by name: account (`uni-id-co`) and captcha
// (`uni-captcha-co`). Each method is an entry of the object's action table.
#include "actions/action_table.h"

namespace pelor::objects {

void registerUniIdCo(actions::ActionTable& table);
void registerUniCaptchaCo(actions::ActionTable& table);

}  // namespace pelor::objects
