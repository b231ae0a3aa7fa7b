// The one-line input field: typing in both modes, the cursor keys, Delete and Backspace, and
// what the field takes and refuses.
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "reader/reader.h"
#include "reader_harness.h"

namespace qx2::test {
namespace {

// Keys of a case: printable characters as typed, and named keys in braces.
struct EditCase {
    // Becomes the last part of the test's name, so it must be unique in the suite and hold only
    // letters, digits and underscores.
    const char* name;
    // Each element is either one braced name or a run of characters to type; the two cannot be
    // mixed in one string.
    std::vector<std::string> keys;
    const char* expected;
    int expectedCursor;  // field position of the screen cursor at the end
};

// kMax is the highest index the field uses, not its width: the field shows 13 cells and takes at
// most 12 characters, which leaves index 12 for the closing zero.
constexpr int kRow = 10, kColumn = 32, kMax = 12;

// Names are matched whole, and anything unmatched is typed literally, so a misspelt "{Hom}" would
// put five characters into the field. Extended keys carry character code 0, while Backspace, Tab
// and Ctrl+A arrive with a control code and so test how the field sorts those from text.
void play(ScriptedHost& host, const std::vector<std::string>& keys) {
    for (const std::string& k : keys) {
        if (k == "{Ins}") host.extended(0x52);
        else if (k == "{Left}") host.extended(0x4B);
        else if (k == "{Right}") host.extended(0x4D);
        else if (k == "{Home}") host.extended(0x47);
        else if (k == "{End}") host.extended(0x4F);
        else if (k == "{Del}") host.extended(0x53);
        else if (k == "{F1}") host.extended(0x3B);
        else if (k == "{BS}") host.key(0x0E, 0x08);
        else if (k == "{Tab}") host.key(0x0F, 0x09);
        else if (k == "{Ctrl+A}") host.key(0x1E, 0x01);
        else if (k == "{Esc}") host.esc();
        else if (k == "{Enter}") host.enter();
        else host.text(k);
    }
}

class EditLine : public ReaderTest, public ::testing::WithParamInterface<EditCase> {};

TEST_P(EditLine, EndsWithTheExpectedTextAndCursor) {
    const EditCase& c = GetParam();
    char buffer[16];
    // Filling the buffer with a visible character means that the zeros checked below must have
    // been written by editLine.
    std::memset(buffer, 'Z', sizeof buffer);
    play(host, c.keys);
    // The keys are only queued here and reach the field while editLine runs. Without this closing
    // Enter the field would have nothing to end it.
    host.enter();
    editLine(buffer, kMax, kRow, kColumn, 0x1F);
    EXPECT_TRUE(host.finished());
    EXPECT_STREQ(buffer, c.expected);
    // Every byte after the text up to index max is zero.
    for (std::size_t i = std::strlen(c.expected); i <= kMax; ++i) EXPECT_EQ(buffer[i], 0) << i;
    EXPECT_EQ(cursor(), std::make_pair(kRow, kColumn + c.expectedCursor));
    // The field shows the text, padded with blanks in its attribute, max + 1 cells wide.
    std::string shown = c.expected;
    // For "abc" this is the three letters followed by ten blanks, which also catches characters
    // left on the screen after a deletion.
    shown.resize(kMax + 1, ' ');
    EXPECT_EQ(rowText(kRow, kColumn, kMax + 1), shown);
    for (int i = 0; i <= kMax; ++i) EXPECT_EQ(attributeAt(kRow, kColumn + i), 0x1F);
}

// Two cases traced: in the full field, Home and five Rights put the cursor at 5, X goes in there,
// "fghijk" moves up one and the "l" falls off, leaving the cursor at 6. In "ab" with overwrite on,
// Left puts the cursor at 1, x replaces the b, and y and z extend the text to "axyz". A full field
// thus still takes an insertion before its end, but refuses typing when the cursor is in the last
// cell.
INSTANTIATE_TEST_SUITE_P(
    Keys, EditLine,
    ::testing::Values(
        EditCase{"TypingInInsertMode", {"abc"}, "abc", 3},
        EditCase{"TypingInOverwriteMode", {"{Ins}", "abc"}, "abc", 3},
        EditCase{"InsertAtTheStart", {"abc", "{Home}", "x"}, "xabc", 1},
        EditCase{"OverwriteAtTheStart", {"abc", "{Home}", "{Ins}", "x"}, "xbc", 1},
        EditCase{"EndAfterOverwriting", {"abc", "{Home}", "{Ins}", "x", "{End}"}, "xbc", 3},
        EditCase{"OverwritePastTheEndExtends", {"ab", "{Ins}", "{Left}", "xyz"}, "axyz", 4},
        EditCase{"InsertIntoAFullFieldDropsTheLast",
                 {"abcdefghijkl", "{Home}", "{Right}", "{Right}", "{Right}", "{Right}", "{Right}",
                  "X"},
                 "abcdeXfghijk", 6},
        EditCase{"TypingIntoTheLastCellIsRefused", {"abcdefghijkl", "mn"}, "abcdefghijkl", 12},
        EditCase{"RightStopsAtTheEndOfTheText", {"ab", "{Home}", "{Right}", "{Right}", "{Right}"},
                 "ab", 2},
        EditCase{"LeftStopsAtZero", {"ab", "{Left}", "{Left}", "{Left}"}, "ab", 0},
        EditCase{"BackspaceAtTheStartDoesNothing", {"ab", "{Home}", "{BS}"}, "ab", 0},
        EditCase{"DeleteAtTheEndDoesNothing", {"ab", "{Del}"}, "ab", 2},
        EditCase{"DeleteRemovesTheCharacterAtTheCursor", {"abc", "{Home}", "{Del}"}, "bc", 0},
        EditCase{"BackspaceRemovesTheCharacterBefore", {"abc", "{Left}", "{BS}"}, "ac", 1},
        EditCase{"BackspaceAtTheEnd", {"abc", "{BS}", "{BS}", "d"}, "ad", 2},
        EditCase{"InsertAfterDelete", {"abcd", "{Home}", "{Right}", "{Del}", "X"}, "aXcd", 2},
        EditCase{"ControlCharactersAreRefused", {"a", "{Tab}", "{Ctrl+A}", "b"}, "ab", 2},
        EditCase{"OtherExtendedKeysAreIgnored", {"a", "{F1}", "b"}, "ab", 2},
        EditCase{"HighCharactersAreTaken", {"a\x82\xE1\xFF"}, "a\x82\xE1\xFF", 4}),
    [](const auto& param) { return std::string(param.param.name); });

TEST_F(ReaderTest, EscLeavesTheTypedTextInTheBuffer) {
    char buffer[16];
    // Esc ends the field just as Enter does, and what was typed is neither cleared nor restored to
    // an earlier value.
    host.text("name").esc();
    editLine(buffer, kMax, kRow, kColumn, 0x1F);
    EXPECT_STREQ(buffer, "name");
}

TEST_F(ReaderTest, EachUseStartsEmptyInInsertMode) {
    char buffer[16];
    // The first use switches to overwrite mode and leaves it on, so the second use would inherit
    // that mode if editLine did not set its own.
    host.extended(0x52).text("old").enter();
    editLine(buffer, kMax, kRow, kColumn, 0x1F);
    EXPECT_EQ(machine.bdaWord(bda::kCursorEnd), 0x0607);  // overwrite mode's cursor shape
    std::uint16_t shapeWhileTyping = 0;
    // The shape is read from inside the script, after both letters and before Esc, because it has
    // to be seen while the field is still being edited.
    host.text("ab").then([&](Machine& m) { shapeWhileTyping = m.bdaWord(bda::kCursorEnd); }).esc();
    editLine(buffer, kMax, kRow, kColumn, 0x1F);
    EXPECT_TRUE(host.finished());
    EXPECT_EQ(shapeWhileTyping, 0x0402);
    EXPECT_STREQ(buffer, "ab");
    // The first use left "old" in these same cells, so the blank in the third one shows that the
    // field was cleared before typing.
    EXPECT_EQ(rowText(kRow, kColumn, 4), "ab  ");
}

}  // namespace
}  // namespace qx2::test
