#pragma once
// The page's rules for login names and passwords, enforced again on the server.
#include <string>

namespace pelor::accounts {

// Empty when acceptable, else the reason in the page's words.
std::string usernameProblem(const std::string& username);
std::string passwordProblem(const std::string& password);
// A password the rules accept: 10 characters with at least one letter and one digit.
std::string generatePassword();

}  // namespace pelor::accounts
