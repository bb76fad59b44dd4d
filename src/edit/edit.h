#pragma once
// An edit worked out from the document without touching it: the change to make, or the status
// text of a refusal, or nothing at all when the edit names no entry in use.

#include <exception>
#include <string_view>

#include "edit/change.h"

namespace fenwo::edit {

struct Edit {
  // The edit names entries in use, so the window shows them again after it, even when the
  // change turns out to leave them as they were.
  bool applies = false;
  Change change;
  std::string_view refusal;  // "" unless refused
  // A failure met part way: what was worked out before it is still made, then it is raised.
  std::exception_ptr failure;

  static Edit nothing() { return {}; }
  static Edit refused(std::string_view text) { return {false, {}, text, {}}; }
  static Edit of(Change change) { return {true, std::move(change), {}, {}}; }
};

// Makes the edit's change on the document, then raises its failure if it has one: for the
// batch tool, which keeps no history.
void make(TSprite& sprite, Edit edit);

}  // namespace fenwo::edit
