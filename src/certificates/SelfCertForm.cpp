/*
 * Moves the self-made certificate page between its form, the registry and the requests for a CA or
 * a server certificate, and builds the page's log and list texts. Loading and saving both walk the
 * tables of value names below, so a new field of those kinds needs a table entry and a default.
 * Making a request also changes the form: names are normalised in place, and a rejected common
 * name clears part of it, so the page has to show the form again afterwards. Name lists are stored
 * as one comma-separated line that JoinDelimited writes and SplitDelimited reads. Passwords go to
 * the registry only through the caller's protector, and loading does not bring them back.
 */
#include "certificates/SelfCertForm.h"

#include <algorithm>

#include "core/AsciiText.h"

namespace corvane::certificates {
namespace {

using platform::RawRegistryValue;
using platform::RegistryHive;
using platform::RegistryKey;
using text::Trim;
using text::TrimView;

// `number` says which of the last two members counts: `value` is written as a DWORD when it is
// true, `text` as a string when it is false. The other one is ignored.
struct DefaultValue {
  std::string_view name;
  bool number;
  std::string_view text;
  std::uint32_t value;
};

// The page's values with their defaults. The key password has no default: a password every
// installation shares protects nothing.
constexpr DefaultValue kDefaults[] = {
    {"Top", true, {}, 304},
    {"Left", true, {}, 520},
    {"Width", true, {}, 879},
    {"Height", true, {}, 471},
    {"CACertFile_Text", false, "", 0},
    {"CAPkeyFile_Text", false, "", 0},
    {"CAPkeyPw_Text", false, "", 0},
    {"CertAddress_Text", false, "", 0},
    {"CertCommonName_Text", false, "", 0},
    {"CertContactEmail_Text", false, "", 0},
    {"CertCountry_Text", false, "", 0},
    {"CertLocality_Text", false, "", 0},
    {"CertOrganization_Text", false, "", 0},
    {"CertOrganizationalUnit_Text", false, "", 0},
    {"CertState_Text", false, "", 0},
    {"CertValidity_Text", false, "366", 0},
    {"OAuthWebIP_Text", false, "", 0},
    {"PrivKeyPassword_Text", false, "", 0},
    {"CertSerNumType_ItemIndex", true, {}, 0},
    {"CertSignDigestType_ItemIndex", true, {}, 2},
    {"PrivKeyCipher_ItemIndex", true, {}, 1},
    {"PrivKeyType_ItemIndex", true, {}, 1},
    {"AutoOrderComplete_Checked", false, "True", 0},
    {"CertOutFmtP12_Checked", false, "True", 0},
    {"CertOutFmtSep_Checked", false, "False", 0},
    {"SelfSignedCA_Checked", false, "True", 0},
    {"CertPwPemKeys_Checked", false, "False", 0},
    {"CertPwPkcs12_Checked", false, "True", 0},
    {"CertWindowsStore_Checked", false, "False", 0},
    {"CertMsStoreLoc_ItemIndex", true, {}, 1},
    {"OwnCACertDir_Text", false, "", 0},
    {"KeyCertSANGrid", false, "", 0},
    {"CALimitNames_Checked", false, "False", 0},
    {"CAPermittedNames_Text", false, "localhost,.localhost,.test,127.0.0.0/8,::1/128", 0},
};

// The text fields kept between openings, by value name.
struct TextField {
  std::string_view name;
  std::string SelfCertForm::*field;
};
// The member pointers let loading and saving share one loop, so a field listed here is handled on
// both sides.
constexpr TextField kKeptTexts[] = {
    {"CAPkeyFile_Text", &SelfCertForm::caKeyFile},
    {"CertAddress_Text", &SelfCertForm::address},
    {"CertContactEmail_Text", &SelfCertForm::email},
    {"CertCountry_Text", &SelfCertForm::country},
    {"CertLocality_Text", &SelfCertForm::locality},
    {"CertOrganization_Text", &SelfCertForm::organization},
    {"CertOrganizationalUnit_Text", &SelfCertForm::unit},
    {"CertState_Text", &SelfCertForm::state},
    {"CertValidity_Text", &SelfCertForm::validity},
};
// Written at close but started fresh at the next opening.
constexpr TextField kClosingTexts[] = {
    {"CACertFile_Text", &SelfCertForm::caCertFile},
    {"CertCommonName_Text", &SelfCertForm::commonName},
    {"OAuthWebIP_Text", &SelfCertForm::webIp},
};

// A radio group's value. `count` is how many choices the group has; loading uses it to pull a
// stored index back into range.
struct Choice {
  std::string_view name;
  int SelfCertForm::*field;
  int count;
};
constexpr Choice kChoices[] = {
    {"CertSerNumType_ItemIndex", &SelfCertForm::serialType, kSerialChoices},
    {"CertSignDigestType_ItemIndex", &SelfCertForm::digest, kDigestChoices},
    {"PrivKeyCipher_ItemIndex", &SelfCertForm::cipher, kCipherChoices},
    {"PrivKeyType_ItemIndex", &SelfCertForm::keyType, kKeyTypeChoices},
};

constexpr int kExtraSanRows = 9;  // with the header, ten rows more than the kept names

// Trims as well as lowering. Only A to Z change, whatever the locale, so the bytes of UTF-8
// letters stay as they are.
std::string Lower(std::string_view text) {
  std::string lower(TrimView(text));
  std::transform(lower.begin(), lower.end(), lower.begin(), [](char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
  });
  return lower;
}

// The page's choice, or the group's default when none is made.
template <typename T, std::size_t N>
T Chosen(int index, const T (&choices)[N], T fallback) {
  // The index is tested against both ends before it is used: -1, for no choice, and anything from
  // N upwards give the fallback.
  return index >= 0 && index < static_cast<int>(N) ? choices[index] : fallback;
}

void FillOptions(const SelfCertForm& form, CertificateOptions& options) {
  options.keyBits = Chosen(form.keyType, kKeyBits, kDefaultKeyBits);
  // The order is that of the page's radio group, because the index is stored and used as a
  // position: the registry default 2 picks Sha256. Inserting an entry in the middle would change
  // what saved settings mean.
  constexpr Digest digests[] = {Digest::Sha1,     Digest::Sha224,   Digest::Sha256,
                                Digest::Sha384,   Digest::Sha512,   Digest::Sha3_224,
                                Digest::Sha3_256, Digest::Sha3_384, Digest::Sha3_512};
  options.digest = Chosen(form.digest, digests, kDefaultDigest);
  // Index 1 alone means sequential; 0, -1 and any other value give random serials.
  options.serial = form.serialType == 1 ? SerialType::Sequential : SerialType::Random;
  options.validityDays = ParseValidityDays(form.validity);
  // Filled by position from fields that are all strings, so two swapped entries would still
  // compile and put, say, the state where the locality belongs.
  options.subject = {form.country,      form.state, form.locality, form.address,
                     form.organization, form.unit,  form.email};
}

// What a rejected name leaves on the page.
[[noreturn]] void Reject(SelfCertForm& form, const ECertNameError& error) {
  // The rows are emptied but not removed, so the grid keeps its size. All of this has to happen
  // before the throw, since the caller sees the form only through its reference.
  form.commonName.clear();
  form.keyPassword.clear();
  for (std::string& row : form.sanRows) row.clear();
  throw error;
}

}  // namespace

// The same five entries as the CAPermittedNames_Text default above, there joined by commas; the
// two have to be changed together.
std::vector<std::string> DefaultPermittedNames() {
  return {"localhost", ".localhost", ".test", "127.0.0.0/8", "::1/128"};
}

std::string SelfCertKeyPath(const std::string& settingsRoot) { return settingsRoot + "\\SelfCert"; }

// Writes only what is missing, so it can run at each opening without touching the user's settings.
// False means the key could not be opened or created; single writes are not checked.
bool EnsureSelfCertDefaults(platform::Registry& registry, const std::string& keyPath) {
  auto key = registry.CreateKey(RegistryHive::CurrentUser, keyPath);
  if (!key) return false;
  for (const DefaultValue& value : kDefaults) {
    const std::string name(value.name);
    if (key->ReadValue(name)) continue;
    if (value.number)
      key->WriteDWord(name, value.value);
    else
      key->WriteString(name, std::string(value.text));
  }
  return true;
}

// The closing texts and the protected passwords are not read here. Without a key the form still
// comes back usable, with its initial values and nine empty rows.
SelfCertForm LoadSelfCertForm(platform::Registry& registry, const std::string& keyPath) {
  SelfCertForm form;
  form.webIp = "127.0.0.1";
  auto key = registry.CreateKey(RegistryHive::CurrentUser, keyPath);
  std::size_t kept = 0;
  if (key) {
    for (const TextField& text : kKeptTexts) {
      if (auto stored = key->ReadString(std::string(text.name))) form.*text.field = *stored;
    }
    for (const Choice& choice : kChoices) {
      const auto stored = key->ReadDWord(std::string(choice.name));
      if (!stored) continue;
      // No choice is saved as -1 cast to a DWORD, 0xFFFFFFFF, and the cast back makes it -1 again.
      // An index past the end falls to the last choice: 12 in a group of nine becomes 8.
      const auto index = static_cast<std::int32_t>(*stored);
      form.*choice.field = index < 0 ? -1 : std::min(index, choice.count - 1);
    }
    // Just the number of kept names is used: three of them give 3 + 9 = 12 rows, all empty.
    if (auto names = key->ReadString("CertSANGrid")) kept = SplitDelimited(*names).size();
    if (auto limit = key->ReadString("CALimitNames_Checked"))
      form.limitNames = text::SameText(*limit, "True");
    if (auto names = key->ReadString("CAPermittedNames_Text"))
      form.permittedNames = SplitDelimited(*names);
  }
  form.sanRows.assign(kept + kExtraSanRows, std::string());
  return form;
}

void SaveSelfCertForm(platform::Registry& registry, const std::string& keyPath,
                      const SelfCertForm& form, const SecretProtector& protect) {
  auto key = registry.CreateKey(RegistryHive::CurrentUser, keyPath);
  if (!key) return;
  std::vector<std::string> names;
  for (const std::string& row : form.sanRows) {
    std::string name = Trim(row);
    // Names of one or two characters are not kept, and this drops blank rows too.
    if (name.size() > 2) names.push_back(std::move(name));
  }
  key->WriteString("CertSANGrid", JoinDelimited(names));
  key->WriteString("CALimitNames_Checked", form.limitNames ? "True" : "False");
  key->WriteString("CAPermittedNames_Text", JoinDelimited(form.permittedNames));
  for (const TextField& text : kKeptTexts)
    key->WriteString(std::string(text.name), form.*text.field);
  for (const TextField& text : kClosingTexts)
    key->WriteString(std::string(text.name), form.*text.field);
  for (const Choice& choice : kChoices)
    key->WriteDWord(std::string(choice.name), static_cast<std::uint32_t>(form.*choice.field));
  // `secret` is a reference into `form`, so this table makes no further copy of the passwords.
  const struct {
    std::string_view textName, protectedName;
    const std::string& secret;
  } secrets[] = {{"PrivKeyPassword_Text", kProtectedKeyPasswordValue, form.keyPassword},
                 {"CAPkeyPw_Text", kProtectedCaPasswordValue, form.caPassword}};
  for (const auto& secret : secrets) {
    // The plain-text value is blanked on every save, whatever becomes of the protected one, so a
    // password stored there in the clear does not stay behind.
    key->WriteString(std::string(secret.textName), "");
    // Without a password or a protector the old protected value is deleted; left in place, it
    // would outlive the password the user has just cleared.
    if (secret.secret.empty() || !protect) {
      key->DeleteValue(std::string(secret.protectedName));
      continue;
    }
    std::vector<unsigned char> blob;
    try {
      blob = protect(secret.secret);
    } catch (const std::exception&) {
      // Not protected, not kept: the user types it again, and nothing else is lost.
      key->DeleteValue(std::string(secret.protectedName));
      continue;
    }
    key->WriteRaw(std::string(secret.protectedName),
                  RawRegistryValue{3, std::string(blob.begin(), blob.end())});
  }
}

// Items with a space, comma or quote are wrapped in quotes, since SplitDelimited would otherwise
// cut them there. A quote inside is doubled: x"y becomes "x""y".
std::string JoinDelimited(const std::vector<std::string>& items) {
  std::string text;
  for (const std::string& item : items) {
    if (!text.empty()) text += ',';
    if (item.find_first_of(" ,\"") == std::string::npos) {
      text += item;
      continue;
    }
    text += '"';
    for (char c : item) {
      if (c == '"') text += '"';
      text += c;
    }
    text += '"';
  }
  return text;
}

std::string PermitBoxText(const std::vector<std::string>& names) {
  std::string text;
  for (const std::string& name : names) text += (text.empty() ? "" : "\r\n") + name;
  return text;
}

// Cuts at each CR and each LF on its own. In "a\r\nb" this finds an empty line between the two,
// which is dropped like any blank line, so CR LF, LF and CR all work.
std::vector<std::string> PermitBoxLines(std::string_view text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  // `start` may equal the size, for text that is empty or ends in a break. substr accepts that
  // position, the empty line is dropped, and `start` then passes the size and ends the loop.
  while (start <= text.size()) {
    std::size_t end = text.find_first_of("\r\n", start);
    if (end == std::string_view::npos) end = text.size();
    std::string line = Trim(text.substr(start, end - start));
    if (!line.empty()) lines.push_back(std::move(line));
    start = end + 1;
  }
  return lines;
}

// Blanks separate items as commas do: a b,"c d" gives a, b and c d. Two commas in a row give an
// empty item between them.
std::vector<std::string> SplitDelimited(std::string_view text) {
  std::vector<std::string> items;
  std::size_t i = 0;
  // The test for > 0 keeps UTF-8 bytes, which are negative where char is signed, from counting as
  // blanks.
  const auto blank = [&] { return i < text.size() && text[i] > 0 && text[i] <= ' '; };
  while (blank()) ++i;
  while (i < text.size()) {
    std::string item;
    if (text[i] == '"') {
      for (++i; i < text.size(); ++i) {
        if (text[i] != '"') {
          item += text[i];
        } else if (i + 1 < text.size() && text[i + 1] == '"') {
          // A doubled quote stands for one; the extra step skips its second half, which would
          // otherwise be read as the closing quote.
          item += '"';
          ++i;
        } else {
          // Steps past the closing quote. Text that follows it directly is added to the same item
          // by the loop below, so "a"b gives ab.
          ++i;
          break;
        }
      }
    }
    while (i < text.size() && text[i] != ',' && !blank()) item += text[i++];
    items.push_back(std::move(item));
    while (blank()) ++i;
    if (i < text.size() && text[i] == ',') {
      ++i;
      while (blank()) ++i;
      // A delimiter at the very end still ends an (empty) item.
      if (i == text.size()) items.emplace_back();
    }
  }
  return items;
}

AuthorityRequest AuthorityRequestFrom(SelfCertForm& form) {
  AuthorityRequest request;
  try {
    request.commonName = CheckCommonName(CertKind::Authority, form.commonName);
  } catch (const ECertNameError& error) {
    Reject(form, error);
  }
  FillOptions(form, request);
  // Again in the order of the page's group: the registry default 1 picks TripleDes.
  constexpr KeyCipher ciphers[] = {KeyCipher::None,   KeyCipher::TripleDes, KeyCipher::Idea,
                                   KeyCipher::Aes128, KeyCipher::Aes192,    KeyCipher::Aes256};
  request.cipher = Chosen(form.cipher, ciphers, kDefaultCipher);
  request.password = form.keyPassword;
  if (form.limitNames) {
    // The trip through the box's text splits entries that hold a line break, trims them and drops
    // blank ones: " .test " and "" leave just .test.
    const std::vector<std::string> entries = PermitBoxLines(PermitBoxText(form.permittedNames));
    if (entries.empty()) {
      throw ENameConstraintError(
          "\"Limit this CA to these names\" is ticked but no name is listed: add one name or "
          "range a line, as localhost or .test, or untick the box.");
    }
    // Refused here with the rule's text, before the key is made.
    ConstraintsFromPermitList(entries);
    // Runs only once the whole list has passed, and the form then gets the normalised entries too,
    // so the page and the next save show exactly what the CA is limited to.
    for (const std::string& entry : entries)
      request.permittedNames.push_back(NormalisePermitEntry(entry));
    form.permittedNames = request.permittedNames;
  }
  return request;
}

ServerRequest ServerRequestFrom(SelfCertForm& form) {
  // Written back before the check, so the name that is judged is the one the page holds.
  form.commonName = NormaliseServerName(form.commonName);
  ServerRequest request;
  try {
    request.commonName = CheckCommonName(CertKind::Server, form.commonName);
  } catch (const ECertNameError& error) {
    Reject(form, error);
  }
  FillOptions(form, request);
  // Each row is trimmed and lowered on the page itself. Blank rows stay in the grid but do not
  // reach the request.
  for (std::string& row : form.sanRows) {
    row = Lower(row);
    if (!row.empty()) request.subjectAltNames.push_back(row);
  }
  return request;
}

std::string CreatingAuthorityText(const AuthorityRequest& request) {
  std::string text = "Creating the CA certificate \"" + request.commonName + "\": RSA " +
                     std::to_string(request.keyBits) + " bits, " +
                     std::string(DigestName(request.digest));
  if (!request.permittedNames.empty()) {
    std::string names;
    for (const auto& name : request.permittedNames) names += (names.empty() ? "" : ", ") + name;
    text += ", limited to " + names;
  }
  return text;
}

std::string CreatingServerText(const ServerRequest& request) {
  return "Creating the SSL certificate \"" + request.commonName + "\": RSA " +
         std::to_string(request.keyBits) + " bits";
}

// Answers from the name alone, so the file need not exist. ReadRootCertificate goes by content,
// and the two can differ for a renamed file.
bool TrustNeedsPassword(std::string_view caFile) {
  // The file name: after the last separator, or after a drive ("C:ca.pfx").
  std::string_view name = caFile;
  if (const auto slash = name.find_last_of("\\/"); slash != std::string_view::npos)
    name.remove_prefix(slash + 1);
  else if (name.size() >= 2 && name[1] == ':')
    name.remove_prefix(2);
  // A name that starts with its only dot (".pfx") has no extension.
  const auto dot = name.rfind('.');
  // The test for 0 depends on the path having been cut off above: in "certs\.pfx" the dot is first
  // only within the file name.
  if (dot == std::string_view::npos || dot == 0) return false;
  const std::string extension = text::LowerCase(name.substr(dot));
  return extension == ".pfx" || extension == ".p12";
}

std::string AppendToLog(const std::string& log, std::string_view message) {
  // An edit control breaks lines at CR LF only; the engine's texts use LF and LF CR.
  std::string block;
  for (std::size_t i = 0; i < message.size(); ++i) {
    const char c = message[i];
    if (c == '\n' || c == '\r') {
      block += "\r\n";
      const char next = i + 1 < message.size() ? message[i + 1] : '\0';
      // Two different break characters in a row are one break, two equal ones are two: "a\n\rb"
      // has one line break, "a\n\nb" keeps its blank line.
      if ((next == '\n' || next == '\r') && next != c) ++i;
      continue;
    }
    block += c;
  }
  // The first message starts the log without a break; later ones go on a line of their own.
  if (log.empty()) return block;
  return log + "\r\n" + block;
}

// Loopback comes first and matches what LoadSelfCertForm sets. Two passes put the IPv4 choices
// ahead of the IPv6 ones.
std::vector<std::string> WebIpChoices(const platform::NetworkSnapshot& snapshot) {
  std::vector<std::string> choices{"127.0.0.1"};
  for (const auto& adapter : snapshot.adapters) {
    // Only an adapter's first IPv4 address is offered; the empty test must come first, as front()
    // needs an element.
    if (!adapter.ipv4.empty() && adapter.ipv4.front().address != "0.0.0.0")
      choices.push_back(adapter.ipv4.front().address);
  }
  for (const auto& adapter : snapshot.adapters) {
    std::string joined;
    // All IPv6 addresses of one adapter form a single choice, joined by commas.
    for (const auto& address : adapter.ipv6)
      joined += (joined.empty() ? "" : ",") + address.address;
    if (!joined.empty()) choices.push_back(joined);
  }
  return choices;
}

}  // namespace corvane::certificates
