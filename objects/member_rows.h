// Expands the rows of a member table (objects/*.def) into MemberRow values.
// Include inside a function that fills `std::vector<MemberRow>& rows`, after
// the functions the rows name.
#pragma once

#define ROW_Prop(t) prop::t, nullptr
#define ROW_Event(t) t, nullptr
#define ROW_Call(t) 0, t
#define ROW_Skip(t) 0, nullptr
#define MEMBER_S(code, name, shape, conv, action, target) \
  rows.push_back({0, code, false, name, shape, Conv::conv, Action::action, ROW_##action(target), {}});
#define MEMBER_E(code, name, shape, conv, action, target) \
  rows.push_back({0, code, true, name, shape, Conv::conv, Action::action, ROW_##action(target), {}});
