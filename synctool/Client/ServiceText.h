// Texts between the sync tool and the POI service. The service speaks Windows-1252; the tool
// holds UTF-8. Names become file names only as one safe component.
#pragma once

#include <string>

namespace ServiceText {

// A service text as UTF-8: valid UTF-8 is kept, anything else is read as Windows-1252.
std::string FromService(const std::string& bytes);
// UTF-8 as the service's Windows-1252 bytes; a text with characters Windows-1252 lacks is sent
// as its UTF-8 bytes.
std::string ToService(const std::string& utf8);
// One safe file-name component: not empty, not "." or "..", no '/', '\', control character,
// at most 200 bytes of valid UTF-8.
bool IsSafeFileComponent(const std::string& utf8);

} // namespace ServiceText
