// SPDX-License-Identifier: MIT
#include "batch/argument.h"

namespace ti {

Bytes argument_text(BytesView tail) {
  std::size_t start = tail.find_first_not_of(' ');
  if (start == Bytes::npos) return Bytes();
  std::size_t end = tail.find_first_of(BytesView("\r\0", 2), start);
  return upper_ascii(tail.substr(start, end == Bytes::npos ? Bytes::npos : end - start));
}

std::vector<Bytes> argument_texts(const std::vector<std::string>& patterns) {
  std::vector<Bytes> texts;
  for (const std::string& pattern : patterns) {
    Bytes text = argument_text(pattern);
    if (!text.empty()) texts.push_back(std::move(text));
  }
  return texts;
}

SplitArgument split_argument(BytesView text, BytesView default_extension) {
  std::size_t component = 0;  // where the final path component begins
  for (std::size_t i = 0; i < text.size(); ++i) {
    bool drive = i == 1 && text[1] == ':';
    if (text[i] == '\\' || text[i] == '/' || drive) component = i + 1;
  }
  SplitArgument split;
  split.directory = Bytes(text.substr(0, component));
  std::size_t dot = text.rfind('.');
  if (dot == BytesView::npos || dot < component) {
    split.pattern_base = Bytes(text);
    split.extension = Bytes(default_extension);
  } else {
    split.pattern_base = Bytes(text.substr(0, dot));
    split.extension = Bytes(text.substr(dot));
  }
  return split;
}

Bytes base_name(BytesView listed_name) {
  std::size_t dot = listed_name.rfind('.');
  return Bytes(dot == BytesView::npos ? listed_name : listed_name.substr(0, dot));
}

}  // namespace ti
