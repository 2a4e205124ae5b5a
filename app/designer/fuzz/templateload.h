// The designer's Load Custom Template over a hostile file: read as the File menu's Load reads
// it, then either taken into the designer's arrays or refused as a damaged template or as no
// template. Used by the fuzz target and by the tests that run its corpus and mutated templates.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace templatefuzz {

// Loads the template at path as the designer does. Nothing when all went as it must: the file
// was taken, or refused in the words of a damaged template or of a file that is no template
// (with the node, where the text names one), and the file and its folder are as they were.
// Otherwise, what went wrong.
std::optional<std::string> CheckLoad(const std::string& path);

// Writes data to a scratch file and loads it; aborts on anything CheckLoad reports.
void RunOne(const std::uint8_t* data, std::size_t size);

}  // namespace templatefuzz
