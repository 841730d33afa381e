// Windows-1252 <-> UTF-8 conversion for the tools and the typed layer above.
#pragma once

#include <string>
#include <string_view>

namespace tolmo::storage {

// Every byte maps to a character (the five unassigned bytes map to the C1
// controls of the same value, as the Windows conversion does).
std::string Cp1252ToUtf8(std::string_view bytes);
// False (and *out unspecified) when the text holds a character Windows-1252
// cannot hold or is not valid UTF-8; `bad` receives the offending character.
bool Utf8ToCp1252(std::string_view utf8, std::string* out, std::string* bad = nullptr);

}  // namespace tolmo::storage
