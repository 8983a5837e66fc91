#pragma once

// Writing HTML, SVG and JSON text into a string, for bst-draw's page and
// pictures.

#include <algorithm>
#include <array>
#include <charconv>
#include <concepts>
#include <string>
#include <string_view>
#include <utility>

namespace markup {

inline void putOne(std::string& out, std::string_view text) { out.append(text); }

inline void putOne(std::string& out, std::integral auto number) {
  std::array<char, 24> digits{};
  out.append(digits.data(), std::to_chars(digits.begin(), digits.end(), number).ptr);
}

// Appends each part: text, or an integer in decimal.
template <typename... Parts>
void put(std::string& out, const Parts&... parts) {
  (putOne(out, parts), ...);
}

// Text from outside (the input's name) as HTML and XML read it literally.
inline void putEscaped(std::string& out, std::string_view text) {
  constexpr std::array<std::pair<char, std::string_view>, 5> kEntities{
      {{'&', "&amp;"}, {'<', "&lt;"}, {'>', "&gt;"}, {'"', "&quot;"}, {'\'', "&#39;"}}};
  for (const char byte : text) {
    const auto* const entity =
        std::ranges::find(kEntities, byte, &std::pair<char, std::string_view>::first);
    if (entity != kEntities.end()) {
      out.append(entity->second);
    } else {
      out.push_back(byte);
    }
  }
}

}  // namespace markup
