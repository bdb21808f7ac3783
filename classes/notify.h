// Notification records (class 71): a fixed table of 51 records of 88 bytes,
// laid out as the system's notification-icon data record (size, window,
// identifier, flags, callback message, icon, 64 bytes of tip text), so a
// program can hand one to a library call by its object number.
#pragma once
#include <cstdint>

namespace bas {

class Engine;

inline constexpr int kNotifyRecords = 51;
inline constexpr uint32_t kNotifyRecordSize = 88;
// The instance handle of the program's module: the usual image base.
inline constexpr uint32_t kProgramInstance = 0x00400000;

// DIM of record n: its size field 88 and its identifier the instance handle.
void initNotifyRecord(Engine& e, int64_t n);
// The address of record n (in the arena, below 2^31); 0 for a number
// outside the table.
uintptr_t notifyRecordAddress(Engine& e, int64_t n);

}  // namespace bas
