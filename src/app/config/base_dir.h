#pragma once

#include <filesystem>

namespace orvex::app {

// The program folder: the absolute folder of the running executable. Every file of the
// application lives in it. Tests may point it elsewhere with set_base_dir.
const std::filesystem::path& BASE_DIR();
void set_base_dir(std::filesystem::path dir);

} // namespace orvex::app
