/*
 * Checks that the recent files list keeps its order, uniqueness and limit of eight, both when
 * paths are added and when a stored list is read.
 */
#include "ui/recent_files.h"

#include <gtest/gtest.h>

namespace fenwo::ui {
namespace {

using Paths = std::vector<std::string>;

TEST(RecentFiles, MostRecentFirstEachOnceAtMostEight) {
  RecentFiles recent;
  for (const char* p : {"a", "b", "a", "c"}) recent.add(p);
  EXPECT_EQ(recent.paths(), (Paths{"c", "a", "b"}));
  // Ten additions to a list of three leave f9 down to f2.
  for (int i = 0; i < 10; ++i) recent.add("f" + std::to_string(i));
  EXPECT_EQ(recent.paths().size(), 8u);
  EXPECT_EQ(recent.paths().front(), "f9");
  EXPECT_EQ(recent.paths().back(), "f2");
  recent.remove("f5");
  EXPECT_EQ(recent.paths().size(), 7u);
}

TEST(RecentFiles, ReadBackFromSettings) {
  // The empty path and second b are skipped before the limit applies, so h still fits and i does
  // not.
  const RecentFiles recent(Paths{"b", "", "a", "b", "c", "d", "e", "f", "g", "h", "i"});
  EXPECT_EQ(recent.paths(), (Paths{"b", "a", "c", "d", "e", "f", "g", "h"}));
}

}  // namespace
}  // namespace fenwo::ui
