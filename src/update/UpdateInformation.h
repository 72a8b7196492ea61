#pragma once
// What the update's information window shows. The page was read over verified
// https (with the CaBundle roots when the user set them); the window shows exactly those bytes
// and never asks the network for the page again: the browser control would check the server
// against the system's roots only, and could be led to plain http.
#include <string>

#include "update/UpdateCheck.h"

namespace corvane::update {

struct InformationPage {
  bool ok = false;
  std::string address;  // the page's https address: named when no browser engine can show it
  std::string bytes;    // the document to write into the empty browser control
  std::string error;    // for people, when !ok
};

// The bytes of `read` to show, with a <base> naming the page's address so that its relative
// links name https addresses too. Refused (with a message) when the page did not come whole over
// https: nothing may then be shown from it.
InformationPage PrepareUpdateInformation(const PageRead& read);

}  // namespace corvane::update
