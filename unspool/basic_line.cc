// SPDX-License-Identifier: MIT
#include "unspool/basic_line.h"

#include <string>

#include "unspool/basic_tokens.h"

namespace ti::basic {
namespace {

constexpr char kBlank = ' ';
constexpr char kQuote = '"';

// What an item of the line is, for the blank between it and its neighbours.
struct Item {
  Bytes text;
  bool starts_word = false;
  bool ends_word = false;
  bool blank_after = false;  // a blank after it, whatever follows
  bool colon = false;
  bool separator = false;
  bool remark = false;  // the rest of the line follows it as it stands
};

Item from_token(const Token& token) {
  Item item{.text = Bytes(token.text)};
  switch (token.kind) {
    case TokenKind::statement:
      item.starts_word = item.ends_word = item.blank_after = true;
      break;
    case TokenKind::remark:
      item.starts_word = item.remark = true;
      break;
    case TokenKind::word:
      item.starts_word = item.ends_word = true;
      break;
    case TokenKind::separator:
      item.starts_word = item.blank_after = item.separator = true;
      break;
    case TokenKind::number_sign:
      item.starts_word = true;
      break;
    case TokenKind::colon:
      item.colon = true;
      break;
    case TokenKind::mark:
      break;
  }
  return item;
}

// Reads the items of a line one after the other.
class ItemReader {
 public:
  explicit ItemReader(BytesView tokens) : tokens_(tokens) {}

  bool done() const { return at_ >= tokens_.size(); }
  BytesView rest() {
    BytesView rest = tokens_.substr(at_);
    at_ = tokens_.size();
    return rest;
  }

  std::optional<Item> next() {
    auto value = static_cast<unsigned char>(tokens_[at_]);
    if (value == 0) return std::nullopt;  // a line's 0 closes it
    if (value < kFirstToken) return name();
    ++at_;
    switch (value) {
      case kQuotedString:
        return quoted();
      case kUnquotedString: {
        std::optional<BytesView> text = counted();
        if (!text) return std::nullopt;
        return Item{.text = Bytes(*text), .starts_word = true, .ends_word = true};
      }
      case kLineNumber:
        return line_number();
    }
    std::optional<Token> known = token(value);
    if (!known) return std::nullopt;
    return from_token(*known);
  }

 private:
  // The characters of a name or a number as typed, up to the next token.
  Item name() {
    std::size_t start = at_;
    while (at_ < tokens_.size() && tokens_[at_] != 0 &&
           static_cast<unsigned char>(tokens_[at_]) < kFirstToken)
      ++at_;
    return Item{.text = Bytes(tokens_.substr(start, at_ - start)),
                .starts_word = true,
                .ends_word = true};
  }

  // A length byte and that many characters.
  std::optional<BytesView> counted() {
    if (done()) return std::nullopt;
    std::size_t length = static_cast<unsigned char>(tokens_[at_]);
    if (tokens_.size() - at_ - 1 < length) return std::nullopt;
    BytesView text = tokens_.substr(at_ + 1, length);
    at_ += 1 + length;
    return text;
  }

  std::optional<Item> quoted() {
    std::optional<BytesView> text = counted();
    if (!text) return std::nullopt;
    Item item{.text = Bytes(1, kQuote), .ends_word = true};
    for (char c : *text) {
      item.text += c;
      if (c == kQuote) item.text += kQuote;
    }
    item.text += kQuote;
    return item;
  }

  std::optional<Item> line_number() {
    if (tokens_.size() - at_ < 2) return std::nullopt;
    unsigned number = static_cast<unsigned char>(tokens_[at_]) * 0x100u +
                      static_cast<unsigned char>(tokens_[at_ + 1]);
    at_ += 2;
    return Item{.text = std::to_string(number), .starts_word = true, .ends_word = true};
  }

  BytesView tokens_;
  std::size_t at_ = 0;
};

}  // namespace

std::optional<Bytes> list_line(unsigned number, BytesView tokens) {
  Bytes out = std::to_string(number);
  // The line number is followed by a blank, as a statement is.
  Item previous{.text = Bytes(), .blank_after = true};
  ItemReader reader(tokens);
  while (!reader.done()) {
    std::optional<Item> item = reader.next();
    if (!item) return std::nullopt;
    if (previous.blank_after || (previous.ends_word && item->starts_word) ||
        (previous.colon && (item->colon || item->separator)))
      out += kBlank;
    out += item->text;
    if (item->remark) {
      out += reader.rest();
      break;
    }
    previous = std::move(*item);
  }
  return out;
}

}  // namespace ti::basic
