// The loaded-library lists: FORGETLIB removes one name and its handle,
// matching the name in upper case, and leaves the other entries paired.
#include <gtest/gtest.h>

#include "calls/libraries.h"

namespace {

TEST(LibraryLists, ForgetRemovesTheMatchingPair) {
  bas::LibraryState libs;
  libs.names = {"KERNEL.DLL", "USER.DLL", "GDI.DLL"};
  libs.handles = {nullptr, nullptr, nullptr};
  libs.forget("user.dll");
  EXPECT_EQ(libs.names, (std::vector<std::string>{"KERNEL.DLL", "GDI.DLL"}));
  EXPECT_EQ(libs.handles.size(), 2u);
  libs.forget("never.loaded");
  EXPECT_EQ(libs.names.size(), 2u);
  EXPECT_EQ(libs.find("gdi.dll"), 1);
  EXPECT_EQ(libs.find("GDI"), -1);
}

}  // namespace
