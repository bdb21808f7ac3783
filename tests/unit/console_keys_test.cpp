// The terminal layer's key decoding and colour output, case by case.
#include <gtest/gtest.h>

#include <string>

#include "platform/terminal.h"

namespace {

using bas::term::KeyEvent;
// Short aliases for the modifier bits that decodeKey sets in KeyEvent::state. The cases OR them
// together, as kEnh | kCtrl does for ctrl+right.
constexpr uint32_t kShift = bas::term::kShift, kCtrl = bas::term::kLeftCtrl, kAlt = bas::term::kLeftAlt,
                   kEnh = bas::term::kEnhanced;

// One row of the decoding table: the bytes a terminal sends, and what decodeKey must report for
// them.
struct KeyCase {
  const char* name;
  std::string bytes;
  // The number of leading bytes the decoder must consume. For "two keys: the first" it is 1 of 2,
  // so each call takes only one key.
  size_t used;
  // The character code and key number expected in the KeyEvent. Keys without a character, such as
  // the arrows, expect ch 0.
  uint16_t ch, scan;
  // The expected OR of the modifier bits.
  uint32_t state;
};

// Every case is decoded with true as the second argument, which the tests below show means more
// bytes may still arrive.
TEST(TerminalKeys, DecodesWhatTerminalsSend) {
  const KeyCase cases[] = {
      {"letter", "a", 1, 'a', 30, 0},
      {"capital", "A", 1, 'A', 30, kShift},
      {"digit", "7", 1, '7', 8, 0},
      {"symbol", "?", 1, '?', 53, kShift},
      {"space", " ", 1, ' ', 57, 0},
      {"enter", "\r", 1, 13, 28, 0},
      {"line feed as enter", "\n", 1, 13, 28, 0},
      {"tab", "\t", 1, 9, 15, 0},
      {"backspace", "\x7f", 1, 8, 14, 0},
      {"ctrl+a", "\x01", 1, 1, 30, kCtrl},
      {"ctrl+z", "\x1a", 1, 26, 44, kCtrl},
      {"ctrl+]", "\x1d", 1, 29, 27, kCtrl},
      {"alt+x", "\x1bx", 2, 'x', 45, kAlt},
      {"up", "\x1b[A", 3, 0, 72, kEnh},
      {"down, application mode", "\x1bOB", 3, 0, 80, kEnh},
      {"left", "\x1b[D", 3, 0, 75, kEnh},
      {"right", "\x1b[C", 3, 0, 77, kEnh},
      {"ctrl+right", "\x1b[1;5C", 6, 0, 77, kEnh | kCtrl},
      {"shift+alt+up", "\x1b[1;4A", 6, 0, 72, kEnh | kShift | kAlt},
      {"alt+up, old style", "\x1b\x1b[A", 4, 0, 72, kEnh | kAlt},
      {"home", "\x1b[H", 3, 0, 71, kEnh},
      {"home, vt", "\x1b[1~", 4, 0, 71, kEnh},
      {"end", "\x1b[4~", 4, 0, 79, kEnh},
      {"insert", "\x1b[2~", 4, 0, 82, kEnh},
      {"delete", "\x1b[3~", 4, 0, 83, kEnh},
      {"page up", "\x1b[5~", 4, 0, 73, kEnh},
      {"ctrl+page down", "\x1b[6;5~", 6, 0, 81, kEnh | kCtrl},
      {"f1", "\x1bOP", 3, 0, 59, 0},
      {"shift+f1", "\x1b[1;2P", 6, 0, 59, kShift},
      {"f5", "\x1b[15~", 5, 0, 63, 0},
      {"f10", "\x1b[21~", 5, 0, 68, 0},
      {"f12", "\x1b[24~", 5, 0, 88, 0},
      {"f1, linux console", "\x1b[[A", 4, 0, 59, 0},
      {"shift+tab", "\x1b[Z", 3, 9, 15, kShift},
      {"e acute in utf-8, code page 437", "\xc3\xa9", 2, 0x82, 0, 0},
      {"unmapped character", "\xe2\x82\xac", 3, '?', 0, 0},
      {"two keys: the first", "ab", 1, 'a', 30, 0},
  };
  // The case name goes into every expectation, so a failing row names itself.
  for (const KeyCase& c : cases) {
    KeyEvent k;
    // decodeKey returns how many bytes it consumed and fills k.
    size_t used = bas::term::decodeKey(c.bytes, true, k);
    EXPECT_EQ(used, c.used) << c.name;
    EXPECT_EQ(k.ch, c.ch) << c.name;
    EXPECT_EQ(k.scan, c.scan) << c.name;
    EXPECT_EQ(k.state, c.state) << c.name;
  }
}

// While more input can come, each prefix of a longer sequence returns 0 consumed, so the caller
// keeps the bytes and waits. This includes the first byte of a two-byte UTF-8 character.
TEST(TerminalKeys, WaitsForTheRestOfASequence) {
  for (std::string start : {"\x1b", "\x1b[", "\x1b[1;", "\x1bO", "\xc3"}) {
    KeyEvent k;
    // The prefix's length identifies which start failed, since the bytes themselves print badly.
    EXPECT_EQ(bas::term::decodeKey(start, true, k), 0u) << start.size();
  }
}

// With false as the second argument no more bytes are coming, so an incomplete prefix is decoded
// as it stands.
TEST(TerminalKeys, TakesWhatCameWhenNoMoreComes) {
  KeyEvent k;
  EXPECT_EQ(bas::term::decodeKey("\x1b", false, k), 1u);  // the escape key itself
  EXPECT_EQ(k.ch, 27);
  EXPECT_EQ(k.scan, 1);
  // k is reused without a reset, so the decoder must overwrite ch and state itself.
  EXPECT_EQ(bas::term::decodeKey("\x1b[", false, k), 2u);  // Alt+[
  EXPECT_EQ(k.ch, '[');
  EXPECT_EQ(k.state, kAlt);
}

// A sequence the decoder cannot map is consumed up to and including its final '~', 6 bytes here.
// It yields an all-zero event and leaves the trailing 'x' for the next call.
TEST(TerminalKeys, UnknownSequencesAreSkippedWhole) {
  KeyEvent k;
  EXPECT_EQ(bas::term::decodeKey("\x1b[200~x", true, k), 6u);
  EXPECT_EQ(k.ch, 0);
  EXPECT_EQ(k.scan, 0);
  EXPECT_EQ(k.state, 0u);
}

// Every expected sequence starts with the reset parameter 0, so no earlier attribute carries over.
TEST(TerminalOutput, AttributesAsAnsiColours) {
  const struct {
    uint16_t attr;
    const char* sgr;
  } cases[] = {
      {0x07, "\x1b[0m"},             // the terminal's own colours
      {0x1E, "\x1b[0;93;44m"},       // yellow on blue
      {0x4F, "\x1b[0;97;41m"},       // bright white on red
      {0x70, "\x1b[0;30;47m"},       // black on grey
      {0x8A, "\x1b[0;92;100m"},      // bright green on dark grey
      {0x4007, "\x1b[0;7m"},         // reverse video
      {0x8001, "\x1b[0;34;40;4m"},   // underlined blue
  };
  // appendAttribute appends to out, so a fresh string per case keeps each comparison to one
  // sequence.
  for (const auto& c : cases) {
    std::string out;
    bas::term::appendAttribute(out, c.attr);
    EXPECT_EQ(out, c.sgr) << c.attr;
  }
}

TEST(TerminalOutput, CodePage437Glyphs) {
  std::string out;
  // With true the glyphs come out as UTF-8: byte 0 is expected as a space and 0xFF as a no-break
  // space.
  for (int ch : {0x41, 0, 1, 0xC9, 0xCD, 0xFF}) bas::term::appendGlyph(out, static_cast<uint8_t>(ch), true);
  EXPECT_EQ(out, "A \u263A\u2554\u2550\u00A0");
  out.clear();
  bas::term::appendGlyph(out, 0xC9, false);  // a terminal that is not UTF-8 gets the byte
  EXPECT_EQ(out, "\xC9");
  // The reverse mapping is checked on the same box-drawing character that was emitted above.
  EXPECT_EQ(bas::term::cp437FromUnicode(0x2554), 0xC9);
}

}  // namespace
