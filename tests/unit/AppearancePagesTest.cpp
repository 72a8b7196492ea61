// The settings dialog's appearance pages without windows: every control's stored value under the
// right menu's and the left menu's own names, what each save writes and leaves alone, the resets
// showing what they stored, failures reported as failures, and the mouse-button switch.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "core/Exceptions.h"
#include "fakes/FakeRegistry.h"
#include "presentation/AppearanceStore.h"
#include "settings/AppearancePages.h"

namespace corvane::testing {
namespace {

using namespace settings;
using platform::RegistryHive;

const std::string kKey = "Software\\corvane64\\Custom";

const presentation::AppearanceValue* RowOf(std::string_view name) {
  for (const auto& row : presentation::AppearanceValues())
    if (name == row.rightName || name == row.leftName) return &row;
  return nullptr;
}

// Every name a control edits is a value of the store, and its left twin is the store's twin of
// its right name: a swapped or misspelt pair would save one menu's look into the other's.
TEST(AppearancePages, EveryControlEditsTheStoresValuesWithTheirOwnTwins) {
  for (const PageDefinition& page : AppearancePages()) {
    for (const PageControl& control : page.controls) {
      SCOPED_TRACE(std::string(page.caption) + " / " + std::string(control.caption));
      const auto pairs =
          control.kind == ControlKind::FontSwatch
              ? std::vector<std::pair<std::string, std::string>>{{FontNamesOf(control.right).face,
                                                                  FontNamesOf(control.left).face},
                                                                 {FontNamesOf(control.right).size,
                                                                  FontNamesOf(control.left).size}}
              : std::vector<std::pair<std::string, std::string>>{
                    {std::string(control.right), std::string(control.left)}};
      for (const auto& [right, left] : pairs) {
        const auto* row = RowOf(right);
        ASSERT_NE(row, nullptr) << right;
        EXPECT_EQ(row->rightName, right);
        EXPECT_EQ(row->leftName, left);
      }
      if (control.kind == ControlKind::ColourSwatch) {
        const auto* row = RowOf(control.rightInteger);
        ASSERT_NE(row, nullptr) << control.rightInteger;
        EXPECT_EQ(row->rightName, control.rightInteger);
        EXPECT_EQ(row->leftName, control.leftInteger);
      }
    }
  }
}

// What each save writes, from the copies, and nothing else.
TEST(AppearancePages, EachSaveWritesItsPagesValuesOnly) {
  const struct {
    PageCommand command;
    std::vector<std::string> written, untouched;
    std::string message;
  } cases[] = {
      {PageCommand::SaveCustom,
       {"HColorStart", "ReadColorStartLeft", "StyleLineSeparatorLeft", "RightSeparatorFontName",
        "ReadSpinEditSeparatorHeightLeft"},
       {"StyleMenuItems", "HotKeysRight", "RightCaptionBarText"},
       "Custom Successfully Saved."},
      {PageCommand::SaveOptions,
       {"StyleMenuItems", "HotKeysLeft", "HotKeysRight"},
       {"HColorStart", "RightBarVisible"},
       "Save Options Successfully."},
      {PageCommand::SaveCustomBar,
       {"LeftCaptionBarText", "ReadRightColorBarEnd", "RightColorBarEnd", "LeftFontStyle",
        "ReadSpinEditLeftBarPictureOffsetY", "SelectRightPictureBarText"},
       {"StyleMenuItems", "HColorStart", "RightSeparatorFontName"},
       "Save Custom Bar Successfully."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    FakeRegistry registry;
    DialogCopies copies;
    ASSERT_TRUE(LoadDialogCopies(registry, kKey, copies));
    // A distinct value for every name, so a value written under another's name shows.
    std::uint32_t next = 100;
    for (auto& [name, value] : copies.numbers) value = next++;
    for (auto& [name, value] : copies.texts) value = "copy of " + name;
    const CommandResult result = RunPageCommand(registry, kKey, c.command, copies);
    EXPECT_TRUE(result.succeeded);
    EXPECT_EQ(result.message, c.message);
    auto key = registry.OpenKey(RegistryHive::CurrentUser, kKey, false);
    ASSERT_NE(key, nullptr);
    for (const std::string& name : c.written) {
      const bool text = RowOf(name)->kind == presentation::AppearanceKind::Text;
      if (text)
        EXPECT_EQ(key->ReadString(name), "copy of " + name) << name;
      else
        EXPECT_EQ(key->ReadDWord(name), copies.Number(name)) << name;
    }
    for (const std::string& name : c.untouched) EXPECT_FALSE(key->ReadValue(name)) << name;
    // Read back, the dialog shows what it saved.
    DialogCopies again;
    ASSERT_TRUE(LoadDialogCopies(registry, kKey, again));
    for (const std::string& name : ValuesSavedBy(c.command)) {
      EXPECT_EQ(again.Text(name), copies.Text(name)) << name;
      EXPECT_EQ(again.Number(name), copies.Number(name)) << name;
    }
  }
}

// Both resets leave the copies showing what they stored: a page still showing the old values
// would write them back at its next save.
TEST(AppearancePages, ResetsShowTheStoredDefaultsAfterwards) {
  const struct {
    PageCommand command;
    std::string name;
    std::string expectedText;
    std::string message;
  } cases[] = {
      {PageCommand::ResetCustom, "RightColorBarStart", "$00EEEEEE",
       "Reset Custom Successfully Saved.\r\n\r\nUpdated Display Panel."},
      {PageCommand::ResetCustomBar, "RightCaptionBarText", "Corvane Right Bar",
       "Reset Custom Bar Successfully."},
  };
  for (const auto& c : cases) {
    FakeRegistry registry;
    registry.SetString(RegistryHive::CurrentUser, kKey, c.name, "mine");
    DialogCopies copies;
    ASSERT_TRUE(LoadDialogCopies(registry, kKey, copies));
    ASSERT_EQ(copies.Text(c.name), "mine");
    const CommandResult result = RunPageCommand(registry, kKey, c.command, copies);
    EXPECT_TRUE(result.succeeded);
    EXPECT_EQ(result.message, c.message);
    EXPECT_EQ(copies.Text(c.name), c.expectedText);
  }
}

class RefusingRegistry : public FakeRegistry {
 public:
  std::unique_ptr<platform::RegistryKey> CreateKey(RegistryHive, const std::string&) override {
    throw EOSError(5, "Access is denied.");
  }
};

TEST(AppearancePages, ASaveThatCannotWriteSaysSoInsteadOfSuccess) {
  RefusingRegistry registry;
  DialogCopies copies;
  EXPECT_FALSE(LoadDialogCopies(registry, kKey, copies));
  for (PageCommand command :
       {PageCommand::SaveCustom, PageCommand::ResetCustom, PageCommand::SaveOptions,
        PageCommand::SaveCustomBar, PageCommand::ResetCustomBar}) {
    const CommandResult result = RunPageCommand(registry, kKey, command, copies);
    EXPECT_FALSE(result.succeeded);
    EXPECT_EQ(result.message.rfind("The settings could not be saved:\r\n", 0), 0u)
        << result.message;
    EXPECT_EQ(result.message.find("Successfully"), std::string::npos);
  }
}

TEST(AppearancePages, ChosenColoursAndFontsGiveBothStoredForms) {
  DialogCopies copies;
  SetChosenColour(copies, "HColorStart", "ReadColorStart", 0xFF0000, {});
  EXPECT_EQ(copies.Text("HColorStart"), "$00FF0000");
  EXPECT_EQ(copies.Number("ReadColorStart"), 16711680u);
  // A system colour is stored as the colour it shows now.
  SetChosenColour(copies, "HColorEnd", "ReadColorEnd", 0x8000000F, [](int) { return 0xF0F0F0u; });
  EXPECT_EQ(copies.Text("HColorEnd"), "$00F0F0F0");

  const FontChoice font{"Arial", 0x0000FF, true, true, false, true, 11};
  SetChosenFont(copies, "LeftSeparatorFont", font);
  EXPECT_EQ(copies.Number("LeftSeparatorFontStyle"), 1u + 2u + 8u);
  EXPECT_EQ(copies.Text("LeftSeparatorFontName"), "Arial");
  EXPECT_EQ(ChosenFont(copies, "LeftSeparatorFont"), font);
}

// The separator line style's labels store the code that draws what they say (the stored codes
// keep their meaning: 0 a full line, 1 a short one, 2 the caption band).
TEST(AppearancePages, SeparatorLineLabelsStoreWhatTheyDraw) {
  std::map<std::string_view, std::uint32_t> codes;
  for (const RadioChoice& choice : SeparatorLineStyleChoices()) codes[choice.label] = choice.code;
  EXPECT_EQ(codes.at("Normal"), 0u);
  EXPECT_EQ(codes.at("Short Line"), 1u);
  EXPECT_EQ(codes.at("Caption"), 2u);
}

class FakeMouse : public MouseButtons {
 public:
  explicit FakeMouse(bool swapped) : swapped_(swapped) {}
  bool Swapped() const override { return swapped_; }
  void SetSwapped(bool swapped) override { swapped_ = swapped; }

 private:
  bool swapped_;
};

// Reversing is relative to the user's own setting, and opening the dialog undoes only a
// reversal the program made: a left-handed user's own setting survives.
TEST(AppearancePages, MouseButtonsReverseAndComeBackToTheUsersOwnSetting) {
  for (const bool leftHanded : {false, true}) {
    SCOPED_TRACE(leftHanded ? "left-handed user" : "right-handed user");
    FakeMouse mouse(leftHanded);
    MouseButtonSwitch buttons;
    buttons.UndoOwnReversal(mouse);  // the dialog opens
    EXPECT_EQ(mouse.Swapped(), leftHanded) << "the user's own setting was undone";
    EXPECT_EQ(buttons.Toggle(mouse), "Buttons Status: Reversed");
    EXPECT_EQ(mouse.Swapped(), !leftHanded);
    EXPECT_EQ(buttons.Toggle(mouse), "Buttons Status: Normal");
    EXPECT_EQ(mouse.Swapped(), leftHanded);
    buttons.Toggle(mouse);
    buttons.UndoOwnReversal(mouse);  // the dialog opens again
    EXPECT_EQ(mouse.Swapped(), leftHanded);
    EXPECT_FALSE(buttons.Reversed());
    EXPECT_EQ(buttons.Label(), "Buttons Status: Normal");
  }
}

}  // namespace
}  // namespace corvane::testing
