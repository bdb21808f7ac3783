// System statements: files, directories, processes, environment, printer,
// sound, ports and memory.
#pragma once

namespace bas {

struct SystemState {};

}  // namespace bas
