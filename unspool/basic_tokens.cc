// SPDX-License-Identifier: MIT
#include "unspool/basic_tokens.h"

#include <array>

namespace ti::basic {
namespace {

using enum TokenKind;

// Pairs a byte value with the text and spacing kind it is listed with. The entries are only the
// source for by_value(), which spreads them over an array indexed by value, so their order has no
// effect on a lookup.
struct Entry {
  // Must be kFirstToken or higher, since by_value() subtracts that to get the slot.
  unsigned char value;
  // Its text is a view of a string literal, so copies of the token stay valid for the whole run.
  Token token;
};

// Every defined token, in the order of its value.
constexpr Entry kTokens[] = {
    {0x81, {"ELSE", statement}},      {0x82, {"::", separator}},
    {0x83, {"!", remark}},            {0x84, {"IF", statement}},
    {0x85, {"GO", statement}},        {0x86, {"GOTO", statement}},
    {0x87, {"GOSUB", statement}},     {0x88, {"RETURN", statement}},
    {0x89, {"DEF", statement}},       {0x8A, {"DIM", statement}},
    {0x8B, {"END", statement}},       {0x8C, {"FOR", statement}},
    {0x8D, {"LET", statement}},       {0x8E, {"BREAK", statement}},
    {0x8F, {"UNBREAK", statement}},   {0x90, {"TRACE", statement}},
    {0x91, {"UNTRACE", statement}},   {0x92, {"INPUT", statement}},
    {0x93, {"DATA", statement}},      {0x94, {"RESTORE", statement}},
    {0x95, {"RANDOMIZE", statement}}, {0x96, {"NEXT", statement}},
    {0x97, {"READ", statement}},      {0x98, {"STOP", statement}},
    {0x99, {"DELETE", statement}},    {0x9A, {"REM", remark}},
    {0x9B, {"ON", statement}},        {0x9C, {"PRINT", statement}},
    {0x9D, {"CALL", statement}},      {0x9E, {"OPTION", statement}},
    {0x9F, {"OPEN", statement}},      {0xA0, {"CLOSE", statement}},
    {0xA1, {"SUB", statement}},       {0xA2, {"DISPLAY", statement}},
    {0xA3, {"IMAGE", statement}},     {0xA4, {"ACCEPT", statement}},
    {0xA5, {"ERROR", statement}},     {0xA6, {"WARNING", statement}},
    {0xA7, {"SUBEXIT", statement}},   {0xA8, {"SUBEND", statement}},
    {0xA9, {"RUN", statement}},       {0xAA, {"LINPUT", statement}},
    {0xB0, {"THEN", statement}},      {0xB1, {"TO", statement}},
    {0xB2, {"STEP", statement}},      {0xB3, {",", mark}},
    {0xB4, {";", mark}},              {0xB5, {":", colon}},
    {0xB6, {")", mark}},              {0xB7, {"(", mark}},
    {0xB8, {"&", mark}},              {0xBA, {"OR", word}},
    {0xBB, {"AND", word}},            {0xBC, {"XOR", word}},
    {0xBD, {"NOT", word}},            {0xBE, {"=", mark}},
    {0xBF, {"<", mark}},              {0xC0, {">", mark}},
    {0xC1, {"+", mark}},              {0xC2, {"-", mark}},
    {0xC3, {"*", mark}},              {0xC4, {"/", mark}},
    {0xC5, {"^", mark}},              {0xCA, {"EOF", word}},
    {0xCB, {"ABS", word}},            {0xCC, {"ATN", word}},
    {0xCD, {"COS", word}},            {0xCE, {"EXP", word}},
    {0xCF, {"INT", word}},            {0xD0, {"LOG", word}},
    {0xD1, {"SGN", word}},            {0xD2, {"SIN", word}},
    {0xD3, {"SQR", word}},            {0xD4, {"TAN", word}},
    {0xD5, {"LEN", word}},            {0xD6, {"CHR$", word}},
    {0xD7, {"RND", word}},            {0xD8, {"SEG$", word}},
    {0xD9, {"POS", word}},            {0xDA, {"VAL", word}},
    {0xDB, {"STR$", word}},           {0xDC, {"ASC", word}},
    {0xDD, {"PI", word}},             {0xDE, {"REC", word}},
    {0xDF, {"MAX", word}},            {0xE0, {"MIN", word}},
    {0xE1, {"RPT$", word}},           {0xE8, {"NUMERIC", word}},
    {0xE9, {"DIGIT", word}},          {0xEA, {"UALPHA", word}},
    {0xEB, {"SIZE", word}},           {0xEC, {"ALL", word}},
    {0xED, {"USING", statement}},     {0xEE, {"BEEP", word}},
    {0xEF, {"ERASE", word}},          {0xF0, {"AT", word}},
    {0xF1, {"BASE", word}},           {0xF3, {"VARIABLE", word}},
    {0xF4, {"RELATIVE", word}},       {0xF5, {"INTERNAL", word}},
    {0xF6, {"SEQUENTIAL", word}},     {0xF7, {"OUTPUT", word}},
    {0xF8, {"UPDATE", word}},         {0xF9, {"APPEND", word}},
    {0xFA, {"FIXED", word}},          {0xFB, {"PERMANENT", word}},
    {0xFC, {"TAB", word}},            {0xFD, {"#", number_sign}},
    {0xFE, {"VALIDATE", word}},
};

// The table by value, built once: the listing looks up every token of every line.
constexpr std::array<std::optional<Token>, 0x80> by_value() {
  // One slot for each value from 0x80 to 0xFF, all empty at first. Values without an entry, such
  // as 0x80, 0xB9 or 0xFF, stay empty, and that is how token() tells an undefined value. 0xC7 to
  // 0xC9 have no entry either: they carry data, and the line reader handles them before it asks
  // for a token.
  std::array<std::optional<Token>, 0x80> table{};
  // PRINT, 0x9C, goes to slot 0x1C. If two entries had the same value, the later one would
  // silently replace the earlier.
  for (const Entry& entry : kTokens) table[entry.value - kFirstToken] = entry.token;
  return table;
}

// Being constexpr, the table is filled at compile time, and an entry whose value fell outside the
// array would stop the build.
constexpr auto kByValue = by_value();

}  // namespace

// An empty result makes list_line() give up on the line, and with it list_program() on the whole
// program.
std::optional<Token> token(unsigned char value) {
  // A character such as 0x41 would otherwise give a negative index. No upper check is needed: the
  // highest byte, 0xFF, maps to 0x7F, the last slot.
  if (value < kFirstToken) return std::nullopt;
  return kByValue[value - kFirstToken];
}

}  // namespace ti::basic
