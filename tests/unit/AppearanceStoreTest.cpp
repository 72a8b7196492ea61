// The appearance values under the Custom key: first-start defaults that never overwrite, the
// cache and its fallbacks, the two resets, and the colour forms.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fakes/FakeRegistry.h"
#include "presentation/AppearanceStore.h"
#include "presentation/SettingColor.h"

namespace corvane::testing {
namespace {

using namespace presentation;
using platform::RegistryHive;
using platform::RegistryValueKind;

// The path AppearanceKeyPath gives for corvane.exe, written out so that the store tests do not
// depend on that function.
constexpr const char* kKey = "Software\\corvane64\\Custom";

// A user whose rights stop at the program's key.
class DeniedRegistry : public FakeRegistry {
 public:
  // Every attempt to create the key throws, so the store has to turn the exception into a false
  // result. OpenKey is inherited unchanged, which lets a test look afterwards whether a key
  // appeared.
  std::unique_ptr<platform::RegistryKey> CreateKey(RegistryHive, const std::string&) override {
    // 5 is the Windows error code for access denied.
    throw EOSError(5, "Access is denied.");
  }
};

// GoogleTest builds a new fixture object for each test, so every test starts with its own empty
// registry and has no key until it or the store creates one.
class AppearanceStoreTest : public ::testing::Test {
 protected:
  FakeRegistry registry;

  // Opens the key anew on each call, so it sees what the store has just written. A missing key and
  // a missing value both come back as an empty optional.
  std::optional<platform::RegistryValue> Value(const std::string& name) {
    auto key = registry.OpenKey(RegistryHive::CurrentUser, kKey, false);
    return key ? key->ReadValue(name) : std::nullopt;
  }
  // value() throws when the value is missing, so an absent value fails the test instead of passing
  // as an empty string. The kind is not checked here; tests that care about it compare
  // Value(name)->kind.
  std::string Text(const std::string& name) { return Value(name).value().text; }
  std::uint32_t Number(const std::string& name) { return Value(name).value().number; }
  // A key that does not exist counts as zero values.
  std::size_t ValueCount() {
    auto key = registry.OpenKey(RegistryHive::CurrentUser, kKey, false);
    return key ? key->ValueNames().size() : 0;
  }
  // Writes straight to the registry, past the store, to stage what a user or a dialog has left
  // there. It works before EnsureAppearanceDefaults has run.
  void SetString(const std::string& name, const std::string& value) {
    registry.SetString(RegistryHive::CurrentUser, kKey, name, value);
  }
  void SetDWord(const std::string& name, std::uint32_t value) {
    registry.SetDWord(RegistryHive::CurrentUser, kKey, name, value);
  }
};

// The key's name is what follows the last backslash, slash or colon of the path, cut at its last
// dot, with 64 appended and its case kept. So /tmp/bin/Stack.Tray.EXE gives Stack.Tray and then
// Stack.Tray64.
TEST(AppearanceKeyPath, IsTheExecutablesBaseNameWith64) {
  struct Case {
    const char* exePath;
    const char* key;
  };
  const Case cases[] = {
      {"C:\\Program Files\\Corvane\\corvane.exe", "Software\\corvane64\\Custom"},
      {"C:\\tools\\X.exe", "Software\\X64\\Custom"},
      {"/tmp/bin/Stack.Tray.EXE", "Software\\Stack.Tray64\\Custom"},  // the last dot only
      {"C:\\dir.d\\noext", "Software\\noext64\\Custom"},  // a dot of the folder is no extension
      {"D:corvane.exe", "Software\\corvane64\\Custom"},
  };
  for (const Case& c : cases) EXPECT_EQ(AppearanceKeyPath(c.exePath), c.key) << c.exePath;
}

TEST_F(AppearanceStoreTest, FirstStartCreatesTheKeyAndWritesEveryValueWithItsType) {
  // The count expected next is 66 + 1 + 40 + 2 = 109 values. It is exact, so a value added to the
  // tables has to be counted here too.
  ASSERT_TRUE(EnsureAppearanceDefaults(registry, kKey));
  // Both tables for both menus, the one shared menu style and the two scheduler values.
  EXPECT_EQ(ValueCount(), 2u * 33 + 1 + 2u * 20 + 2);
  // The rows include the two scheduler values, so their types are checked as well.
  for (const AppearanceValue& row : AppearanceValues()) {
    for (const char* name : {row.rightName, row.leftName}) {
      const auto value = Value(name);
      // Stops the test here, because the lines below dereference the optional.
      ASSERT_TRUE(value) << name;
      EXPECT_EQ(value->kind, row.kind == AppearanceKind::Text ? RegistryValueKind::String
                                                              : RegistryValueKind::DWord)
          << name;
      // A boolean is stored as a DWORD like the numbers, but it may hold nothing except 0 or 1.
      if (row.kind == AppearanceKind::Boolean) {
        EXPECT_LE(value->number, 1u) << name;
      }
    }
  }
}

TEST_F(AppearanceStoreTest, FirstStartDefaultsThatDifferBetweenFormsAndMenus) {
  ASSERT_TRUE(EnsureAppearanceDefaults(registry, kKey));
  // The highlight end: the swatch shows another colour than the menu draws until a save.
  EXPECT_EQ(Text("HColorEnd"), "$00ECD0AE");
  // The integer form has its own default and is not computed from the text: the text above says
  // ECD0AE, the number E4661B. Deriving one from the other would break this pair.
  EXPECT_EQ(Number("ReadColorEnd"), 0xE4661Bu);
  EXPECT_EQ(Text("HColorEndLeft"), "$00ECD0AE");
  EXPECT_EQ(Number("ReadColorEndLeft"), 0xE4661Bu);
  // Colours are stored blue, green, red, so 0xFF0000 is pure blue. The text form again names a
  // different colour.
  EXPECT_EQ(Number("ReadGradientSeparatorEnd"), 0xFF0000u);
  EXPECT_EQ(Text("GradientSeparatorEnd"), "$00C57F0B");
  // Right bar on, left bar off; each with its own caption.
  EXPECT_EQ(Number("RightBarVisible"), 1u);
  EXPECT_EQ(Number("LeftBarVisible"), 0u);
  EXPECT_EQ(Text("RightCaptionBarText"), "Corvane Right Bar");
  EXPECT_EQ(Text("LeftCaptionBarText"), "Corvane Left Bar");
  // For the bar the two forms agree: this is the colour that ResetBarAppearance writes as
  // $00ECD0AE in RightColorBarEnd.
  EXPECT_EQ(Number("ReadRightColorBarEnd"), 0xECD0AEu);
  EXPECT_EQ(Text("SelectLeftPictureBarText"), "");
  EXPECT_EQ(Number("StyleMenuItems"), 2u);
  // The value has to be present and empty, since Text would throw if it were missing. Together
  // with False in SchedulerStartOnOff it is the same pair that auto-start leaves after it is
  // switched off.
  EXPECT_EQ(Text("StarOnOff"), "");
  EXPECT_EQ(Text("SchedulerStartOnOff"), "False");
}

TEST_F(AppearanceStoreTest, ExistingValuesAreNeverChanged) {
  SetString("HColorStart", "$000000FF");        // changed by the user
  SetDWord("ReadSpinEditSeparatorHeight", 30);  // changed by the user
  // The presence of a value is what protects it, not its type. A DWORD where text belongs stays,
  // and reading it is left to the fallback in LoadAppearance.
  SetDWord("HColorEnd", 7);                     // of another type: left alone
  SetString("ReadColorStartLeft", "14127388");  // of another type: left alone
  SetString("SchedulerStartOnOff", "True");
  // The second start runs over a key that is already complete, so repeated starts are covered too.
  for (int start = 0; start < 2; ++start) ASSERT_TRUE(EnsureAppearanceDefaults(registry, kKey));
  EXPECT_EQ(Text("HColorStart"), "$000000FF");
  EXPECT_EQ(Number("ReadSpinEditSeparatorHeight"), 30u);
  EXPECT_EQ(Value("HColorEnd")->kind, RegistryValueKind::DWord);
  EXPECT_EQ(Number("HColorEnd"), 7u);
  EXPECT_EQ(Value("ReadColorStartLeft")->kind, RegistryValueKind::String);
  EXPECT_EQ(Text("SchedulerStartOnOff"), "True");
  // The twins and the rest were still written.
  EXPECT_EQ(Text("HColorStartLeft"), "$00D7911C");
  // Each name is decided by itself: the changed right value does not stop the default of 16 from
  // being written for the left menu.
  EXPECT_EQ(Number("ReadSpinEditSeparatorHeightLeft"), 16u);
}

TEST_F(AppearanceStoreTest, AKeyThatCannotBeOpenedDoesNothing) {
  DeniedRegistry denied;
  EXPECT_FALSE(EnsureAppearanceDefaults(denied, kKey));
  AppearanceCache cache;
  // A marker to detect writes: a load that fails must leave the cache as it was, not half filled
  // or set back to defaults.
  cache.Right.HColorStart = "kept";
  EXPECT_FALSE(LoadAppearance(denied, kKey, cache));
  EXPECT_EQ(cache.Right.HColorStart, "kept");
  EXPECT_FALSE(ResetItemAppearance(denied, kKey));
  EXPECT_FALSE(ResetBarAppearance(denied, kKey));
  // None of the four calls left a key behind.
  EXPECT_FALSE(denied.OpenKey(RegistryHive::CurrentUser, kKey, false));
}

TEST_F(AppearanceStoreTest, LoadKeepsTheMenusApartAndFallsBackToDefaults) {
  SetString("HColorStartLeft", "$000000FF");
  // 0xFFFFFFF6 is 2^32 - 10. A DWORD has no sign, so the loader has to reinterpret the 32 bits as
  // a signed number to get -10 back.
  SetDWord("ReadSpinEditLeftBarPictureOffsetX", 0xFFFFFFF6u);  // -10, as the dialog stores it
  SetDWord("LeftBarVisible", 1);
  SetDWord("HColorEnd", 7);                     // another type: the default
  SetString("ReadColorStartLeft", "14127388");  // another type: the default
  SetString("RightFontName", "Segoe UI");
  // Both menus share this one value. The 0 differs from the default of 2, so the checks below show
  // that it reaches both halves of the cache.
  SetDWord("StyleMenuItems", 0);
  AppearanceCache cache;
  // The key holds just the seven values set above. Missing values are no failure: each one falls
  // back to its own default and the load still succeeds.
  ASSERT_TRUE(LoadAppearance(registry, kKey, cache));  // nothing else exists
  EXPECT_EQ(cache.Left.HColorStart, "$000000FF");
  EXPECT_EQ(cache.Right.HColorStart, "$00D7911C");
  EXPECT_EQ(cache.Left.ReadSpinEditBarPictureOffsetX, -10);
  EXPECT_EQ(cache.Right.ReadSpinEditBarPictureOffsetX, 0);
  // The stored 1 overrides the left bar's default of 0, while the right bar is visible by its
  // default.
  EXPECT_TRUE(cache.Left.BarVisible);
  EXPECT_TRUE(cache.Right.BarVisible);
  EXPECT_EQ(cache.Right.HColorEnd, "$00ECD0AE");
  EXPECT_EQ(cache.Left.ReadColorStart, 14127388);
  EXPECT_EQ(cache.Right.FontName, "Segoe UI");
  EXPECT_EQ(cache.Left.FontName, "Tahoma");
  EXPECT_EQ(cache.Right.CaptionBarText, "Corvane Right Bar");
  EXPECT_EQ(cache.Left.CaptionBarText, "Corvane Left Bar");
  EXPECT_EQ(cache.Left.StyleMenuItems, 0);
  EXPECT_EQ(cache.Right.StyleMenuItems, 0);
  EXPECT_EQ(cache.Left.StyleLineColorSeparator, 0);
  EXPECT_EQ(cache.Right.ReadSpinEditSeparatorHeight, 16);
}

TEST_F(AppearanceStoreTest, LoadAfterFirstStartMatchesWhatWasWritten) {
  ASSERT_TRUE(EnsureAppearanceDefaults(registry, kKey));
  // Replaces one left value after the defaults are written; the right twin has to keep 0xE4661B.
  SetDWord("ReadColorEndLeft", 0x123456);
  AppearanceCache cache;
  ASSERT_TRUE(LoadAppearance(registry, kKey, cache));
  EXPECT_EQ(cache.Left.ReadColorEnd, 0x123456);
  EXPECT_EQ(cache.Right.ReadColorEnd, 0xE4661B);
  EXPECT_FALSE(cache.Left.BarVisible);
  EXPECT_TRUE(cache.Right.BarVisible);
  EXPECT_TRUE(cache.Left.BarPictureTransparent);
}

// Every value set to something a user could have chosen, unlike any default.
void ChangeEverything(FakeRegistry& registry) {
  // Fills both names of every row, the scheduler values included. A reset test can then tell a
  // restored value from an untouched one by looking for "user" or 77.
  for (const AppearanceValue& row : AppearanceValues())
    for (const char* name : {row.rightName, row.leftName}) {
      // 77 goes into the booleans as well. It lies outside 0 and 1, so it cannot be mistaken for a
      // restored flag.
      if (row.kind == AppearanceKind::Text)
        registry.SetString(RegistryHive::CurrentUser, kKey, name, "user");
      else
        registry.SetDWord(RegistryHive::CurrentUser, kKey, name, 77);
    }
}

TEST_F(AppearanceStoreTest, ResetCustomRestoresItemsButNotSeparatorFontsOrBars) {
  ChangeEverything(registry);
  ASSERT_TRUE(ResetItemAppearance(registry, kKey));
  EXPECT_EQ(Text("HColorStart"), "$00D7911C");
  EXPECT_EQ(Text("FontColorBckgLeft"), "$00000000");
  // 14968347 is 0xE4661B, the same number the first start writes for the highlight end.
  EXPECT_EQ(Number("ReadColorEndLeft"), 14968347u);
  EXPECT_EQ(Number("StyleLineSeparatorLeft"), 2u);
  EXPECT_EQ(Number("StyleLineLeftColorSeparator"), 0u);
  EXPECT_EQ(Number("HotKeysRight"), 0u);
  // The shared menu style belongs to this reset; ResetBarAppearance leaves it at 77.
  EXPECT_EQ(Number("StyleMenuItems"), 2u);
  // The separator fonts look like item settings but are restored by ResetBarAppearance, so they
  // keep the user's values here.
  for (const char* untouched : {"LeftSeparatorFontName", "RightSeparatorFontName"})
    EXPECT_EQ(Text(untouched), "user") << untouched;
  for (const char* untouched :
       {"LeftSeparatorFontColor", "RightSeparatorFontStyle", "LeftSeparatorFontSize",
        "RightBarVisible", "ReadSpinEditLeftBarWidth", "LeftBarSide"})
    EXPECT_EQ(Number(untouched), 77u) << untouched;
  EXPECT_EQ(Text("RightCaptionBarText"), "user");
  EXPECT_EQ(Text("StarOnOff"), "user");
  // The scheduler markers describe a registered task, not an appearance, so this reset must leave
  // them as they are.
  EXPECT_EQ(Text("SchedulerStartOnOff"), "user");
  // The bar styles and colours, with values of their own.
  EXPECT_EQ(Number("LeftStyleBar"), 2u);
  EXPECT_EQ(Number("RightStyleBar"), 2u);
  EXPECT_EQ(Text("LeftColorBarStart"), "$00D7911C");
  EXPECT_EQ(Number("ReadLeftColorBarStart"), 14127388u);
  EXPECT_EQ(Text("LeftColorBarEnd"), "$00ECD0AE");
  // 14968347 is 0xE4661B although the text above says ECD0AE. The left bar's end colour gets the
  // same split between its two forms as the highlight end.
  EXPECT_EQ(Number("ReadLeftColorBarEnd"), 14968347u);
  // The right bar gets grey from this reset, but $00D7911C from ResetBarAppearance. With both
  // resets used, the colours depend on which one ran last.
  EXPECT_EQ(Text("RightColorBarStart"), "$00EEEEEE");
  EXPECT_EQ(Text("RightColorBarEnd"), "$00EEEEEE");
  // 15658734 is 0xEEEEEE, so for the right bar the number and the text agree.
  EXPECT_EQ(Number("ReadRightColorBarStart"), 15658734u);
  EXPECT_EQ(Number("ReadRightColorBarEnd"), 15658734u);
}

TEST_F(AppearanceStoreTest, ResetCustomBarRestoresBarsAndSeparatorFontsOnly) {
  ChangeEverything(registry);
  ASSERT_TRUE(ResetBarAppearance(registry, kKey));
  EXPECT_EQ(Text("RightColorBarStart"), "$00D7911C");
  EXPECT_EQ(Text("RightColorBarEnd"), "$00ECD0AE");
  // 15519918 is 0xECD0AE, the value of the first start, where ResetItemAppearance would have
  // written 0xEEEEEE.
  EXPECT_EQ(Number("ReadRightColorBarEnd"), 15519918u);
  EXPECT_EQ(Number("RightBarVisible"), 1u);
  EXPECT_EQ(Number("LeftBarVisible"), 0u);
  EXPECT_EQ(Text("LeftCaptionBarText"), "Corvane Left Bar");
  EXPECT_EQ(Text("SelectRightPictureBarText"), "");
  EXPECT_EQ(Number("ReadSpinEditLeftBarPictureOffsetY"), 0u);
  EXPECT_EQ(Text("LeftSeparatorFontName"), "Tahoma");
  // 14127388 is 0xD7911C, the same colour as the start of the bar.
  EXPECT_EQ(Number("RightSeparatorFontColor"), 14127388u);
  EXPECT_EQ(Number("LeftSeparatorFontStyle"), 0u);
  EXPECT_EQ(Number("RightSeparatorFontSize"), 8u);
  for (const char* untouched : {"HColorStart", "ColorBckgEndLeft", "StarOnOff"})
    EXPECT_EQ(Text(untouched), "user") << untouched;
  for (const char* untouched :
       {"ReadColorStart", "StyleMenuItems", "HotKeysLeft", "ReadSpinEditSeparatorHeight"})
    EXPECT_EQ(Number(untouched), 77u) << untouched;
}

TEST(ColorToSettingText, FormatsBlueGreenRedInUpperCase) {
  struct Case {
    std::uint32_t color;
    const char* text;
  };
  const Case cases[] = {
      {0x000000FF, "$000000FF"},  // pure red
      {0x00D7911C, "$00D7911C"}, {0x00abcdef, "$00ABCDEF"}, {0x00000000, "$00000000"},
      {0x00FFFFFF, "$00FFFFFF"}, {0x1FFFFFFF, "$00FFFFFF"},  // a special value, not a colour: only
                                                             // its colour bytes
  };
  // No function is set, so a colour whose top byte is not the system mark has to be formatted
  // without asking the resolver.
  const SystemColorResolver none;
  for (const Case& c : cases) {
    EXPECT_EQ(ColorToSettingText(c.color, none), c.text);
    // The integer form keeps the low 24 bits: 0x1FFFFFFF becomes 0xFFFFFF, in step with the text
    // form.
    EXPECT_EQ(ColorToSettingInteger(c.color, none), c.color & 0xFFFFFFu);
  }
}

TEST(ColorToSettingText, ResolvesASystemColourToItsCurrentValue) {
  std::vector<int> asked;
  const SystemColorResolver resolve = [&](int index) {
    asked.push_back(index);
    // Any other index gives black, so a wrong index would show up in the text as well as in the
    // list of questions.
    return index == 5 ? 0x00F0E0D0u : 0u;
  };
  // The top byte 0xFF marks a system colour and the low part is its index, here 5. The stored text
  // holds the resolved colour, not the index.
  EXPECT_EQ(ColorToSettingText(0xFF000005u, resolve), "$00F0E0D0");  // window background
  EXPECT_EQ(ColorToSettingInteger(0xFF000005u, resolve), 0x00F0E0D0u);
  // Each conversion asks again, so a changed system colour is picked up, and the resolver receives
  // 5 without the marking byte.
  EXPECT_EQ(asked, (std::vector<int>{5, 5}));
}

TEST(SettingTextToColor, ReadsIntegerLiterals) {
  struct Case {
    const char* text;
    std::uint32_t color;
  };
  const Case cases[] = {
      {"$00D7911C", 0x00D7911C},
      {"$00d7911c", 0x00D7911C},
      {"$FF", 0xFF},
      {"14127388", 0x00D7911C},
      {"0", 0},
      {"$FFFFFFFF", 0xFFFFFFFF},
  };
  // A dollar sign starts a hexadecimal number, anything else is read as decimal. All 32 bits are
  // kept, so $FFFFFFFF comes back whole, unlike in the opposite direction.
  for (const Case& c : cases) EXPECT_EQ(SettingTextToColor(c.text), c.color) << c.text;
}

TEST(SettingTextToColor, RejectsWhatIsNoIntegerLiteral) {
  for (const char* text : {"", "$", "#FF0000", "00D7911C", "$00D7911G", "$100000000", "clRed",
                           "0x00D7911C", "12 34"}) {
    // The two parsers must agree on what they refuse: this one returns nothing, the one below
    // throws. $100000000 needs 33 bits, and 00D7911C without its dollar sign stops being decimal
    // at the D.
    EXPECT_FALSE(TryParseSettingColor(text)) << text;
    try {
      SettingTextToColor(text);
      // Reached only when no exception was thrown, which would mean the text had been accepted.
      ADD_FAILURE() << text;
    } catch (const EConvertError& e) {
      EXPECT_EQ(e.what(), "'" + std::string(text) + "' is not a valid integer value");
      EXPECT_EQ(e.ClassName(), "EConvertError");
    }
  }
}

TEST(SettingColorForms, TextAndIntegerRoundTrip) {
  const SystemColorResolver none;
  // All of these fit into 24 bits; a colour with a top byte would lose it on the way out and not
  // come back equal.
  for (std::uint32_t color : {0x0u, 0xFFu, 0xD7911Cu, 0xE4661Bu, 0xFFFFFFu, 0x010203u}) {
    EXPECT_EQ(SettingTextToColor(ColorToSettingText(color, none)), color);
    EXPECT_EQ(SettingIntegerToColor(ColorToSettingInteger(color, none)), color);
  }
}

}  // namespace
}  // namespace corvane::testing
