/*
 * Converts the leaves of the tree between numbers, texts and expressions, and manages the counted
 * items of arrays. Value entries and array items forward to the same raw value classes, so both
 * read and write alike. A text read as a number goes through the scan functions first and reaches
 * the evaluator of its attached file when they refuse it; SetFile must therefore come before such
 * a read. Lists hold their items by counted reference, and out-of-range reads land on one shared
 * empty text item instead of null.
 */
#include "config/tree/param_value.hpp"

#include <cctype>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "config/files/param_file.hpp"
#include "config/files/param_text_writer.hpp"
#include "config/tree/service_functions.hpp"
#include "core/diagnostics/app_frame_functions.hpp"
#include "core/io/qo_stream.hpp"

// ---------------------------------------------------------------------------------------------
// Number forms

namespace {
// The cast matters where char is signed: the ctype functions are undefined for negative values
// other than EOF.
bool IsHexDigit(char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; }

// A decimal number must start (after an optional sign) with a digit, or "." and a digit:
// this keeps the C library's "inf", "nan" and hexadecimal float forms out.
bool StartsDecimal(const char* text) {
  const char* p = text;
  if (*p == '+' || *p == '-') p++;
  // Tested after the sign, so "-0x1F" is refused like "0x1F"; strtof would take both as
  // hexadecimal. Reading p[1] stays inside the text because *p is a digit, not the terminator.
  if (std::isdigit(static_cast<unsigned char>(*p))) return !(p[0] == '0' && (p[1] == 'x' || p[1] == 'X'));
  return *p == '.' && std::isdigit(static_cast<unsigned char>(p[1]));
}
}  // namespace

// Writes value on success alone, so a caller may try another form after a false. Trailing
// characters refuse the text: "12a" and "1.5" are not integers.
bool ScanParamInt(const char* text, int& value) {
  if (!text || !*text) return false;
  if (StartsDecimal(text)) {
    char* end = nullptr;
    errno = 0;
    const long long v = std::strtoll(text, &end, 10);
    if (end && *end == 0) {
      // Out-of-range texts saturate, as a 32-bit reader would.
      value = v > INT_MAX ? INT_MAX : v < INT_MIN ? INT_MIN : static_cast<int>(v);
      return true;
    }
  }
  if (text[0] == '0' && (text[1] == 'x' || text[1] == 'X') && text[2]) {
    // Unsigned, so that long texts wrap with defined behaviour: "0xFFFFFFFF" becomes -1 and
    // "0x100000001" keeps its low 32 bits, 1. No sign is accepted before the prefix.
    uint32_t v = 0;
    for (const char* p = text + 2; *p; p++) {
      if (!IsHexDigit(*p)) return false;
      const char c = static_cast<char>(std::tolower(static_cast<unsigned char>(*p)));
      v = v * 16 + static_cast<uint32_t>(c <= '9' ? c - '0' : c - 'a' + 10);
    }
    value = static_cast<int>(v);
    return true;
  }
  return false;
}

bool ScanParamFloatDecimal(const char* text, float& value) {
  if (!text || !*text || !StartsDecimal(text)) return false;
  char* end = nullptr;
  const float v = std::strtof(text, &end);
  // Out-of-range texts stay texts: an infinite value could not be written back as a number.
  if (!end || *end != 0 || !std::isfinite(v)) return false;
  value = v;
  return true;
}

bool ScanParamFloat(const char* text, float& value) {
  if (ScanParamFloatDecimal(text, value)) return true;
  if (text && text[0] == 'd' && text[1] == 'b') {
    float db = 0.0f;
    if (StartsDecimal(text + 2)) db = std::strtof(text + 2, nullptr);
    // Multiplying by 0.05 divides by 20, the amplitude form of decibels: "db20" gives 10, "db-20"
    // gives 0.1 and "db0" gives 1.
    const float v = static_cast<float>(std::pow(10.0, static_cast<double>(db) * 0.05));
    // As in the decimal form: a value too large for a float stays a text ("db1000").
    if (!std::isfinite(v)) return false;
    value = v;
    return true;
  }
  return false;
}

int ParamFloatToInt(float value) {
  if (std::isnan(value)) return 0;
  // The bounds come before lrintf, whose result is unspecified when it does not fit. As a float,
  // 2147483647 rounds up to 2147483648, so the largest value that passes is 2147483520. In the
  // default rounding mode 2.5 gives 2 and 3.5 gives 4.
  if (value >= 2147483647.0f) return INT_MAX;
  if (value <= -2147483648.0f) return INT_MIN;
  return static_cast<int>(std::lrintf(value));
}

Evaluator* ParamFileEvaluator(ParamFile* file) { return file ? file->GetEvaluator() : nullptr; }

namespace {
// The text evaluated as a float by the file's evaluator; without a file a report and 0.
float EvaluateTextFloat(const char* text, ParamFile* file) {
  // A missing file is reported, while a file without an evaluator gives 0 silently.
  if (!file) {
    ReportMessage("Cannot evaluate '%s' - no file", text);
    return 0.0f;
  }
  Evaluator* evaluator = file->GetEvaluator();
  return evaluator ? evaluator->EvaluateFloatChecked(text) : 0.0f;
}


}  // namespace

// ---------------------------------------------------------------------------------------------
// Raw values

RStringCT ParamRawValue::GetValue() const {
  const char* text = value_.CStr();
  // Skips the "$" alone, so "$STR_A" is looked up as "STR_A". GetValueRaw returns the text with
  // its "$", unlocalised.
  if (std::strncmp(text, "$STR", 4) == 0) return GLocalizeStringFunctions->Localize(text + 1);
  return value_.GetRString();
}

float ParamRawValue::GetFloat() const {
  const char* text = value_.CStr();
  float f;
  if (ScanParamFloat(text, f)) return f;
  int i;
  // Catches what the float scan refuses, chiefly hexadecimal: "0x10" gives 16.
  if (ScanParamInt(text, i)) return static_cast<float>(i);
  return EvaluateTextFloat(text, file_);
}

int ParamRawValue::GetInt() const {
  const char* text = value_.CStr();
  int i;
  // Integers are tried first to stay exact: "16777217" through a float would come back as
  // 16777216. A text such as "2.6" falls to the float scan and is rounded to 3.
  if (ScanParamInt(text, i)) return i;
  float f;
  if (ScanParamFloat(text, f)) return ParamFloatToInt(f);
  return ParamFloatToInt(EvaluateTextFloat(text, file_));
}

void ParamRawValue::SetValue(int value) { value_ = RStringPooled(FormatRString("%d", value)); }
void ParamRawValue::SetValue(float value) {
  value_ = RStringPooled(FormatRString("%f", static_cast<double>(value)));
}
void ParamRawValue::SaveRaw(QOStream& out) const { WriteParamQuoted(out, value_.CStr()); }
void ParamRawValue::AddCheck(SumCalculator& calculator) const {
  calculator.Add(value_.CStr(), value_.GetLength());
}

RStringCT ParamRawValueInt::GetValue() const { return FormatRString("%d", value_); }
void ParamRawValueInt::SetValue(const char* value) {
  ReportMessage("Int value set as string %s", value ? value : "");
  LogMessage("Int set as string");
}
void ParamRawValueInt::SaveRaw(QOStream& out) const { out.WriteText(GetValue().CStr()); }
void ParamRawValueInt::AddCheck(SumCalculator& calculator) const {
  // The 4 bytes as stored, little-endian.
  const uint32_t v = static_cast<uint32_t>(value_);
  const uint8_t bytes[4] = {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
  calculator.Add(bytes, 4);
}

// Six significant digits for reading, eight in SaveRaw: 1234567 reads as "1.23457e+06" but is
// saved as "1234567".
RStringCT ParamRawValueFloat::GetValue() const { return FormatRString("%g", static_cast<double>(value_)); }
void ParamRawValueFloat::SetValue(const char* value) { LogMessage("Float value set as string"); }
void ParamRawValueFloat::SaveRaw(QOStream& out) const {
  out.WriteText(FormatRString("%.8g", static_cast<double>(value_)).CStr());
}
void ParamRawValueFloat::AddCheck(SumCalculator& calculator) const {
  uint32_t v;
  // Copies the bit pattern, since the sum covers the stored form and not a printed one. 1.0f is
  // 0x3F800000 and adds the bytes 00 00 80 3F; the shifts fix this order whatever the host's byte
  // order.
  std::memcpy(&v, &value_, 4);
  const uint8_t bytes[4] = {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
  calculator.Add(bytes, 4);
}

RStringCT ParamRawValueExpression::GetValue() const {
  Evaluator* evaluator = ParamFileEvaluator(file_);
  if (!evaluator) {
    ReportMessage("Cannot evaluate '%s' - no file", value_.CStr());
    return RStringCT();
  }
  // The evaluation is bracketed by Begin and End, so a return added between them must still call
  // End.
  evaluator->Begin();
  RStringCT result = evaluator->EvaluateString(value_.CStr());
  evaluator->End();
  return result;
}

float ParamRawValueExpression::GetFloat() const {
  Evaluator* evaluator = ParamFileEvaluator(file_);
  return evaluator ? evaluator->EvaluateFloatChecked(value_.CStr()) : 0.0f;
}

void ParamRawValueExpression::SetValue(int value) { value_ = RStringPooled(FormatRString("%d", value)); }
void ParamRawValueExpression::SetValue(float value) {
  value_ = RStringPooled(FormatRString("%f", static_cast<double>(value)));
}
void ParamRawValueExpression::SaveRaw(QOStream& out) const {
  // The "@" before the quotes tells an expression from a plain text, which is saved as the quoted
  // text alone.
  out.Put('@');
  WriteParamQuoted(out, value_.CStr());
}
void ParamRawValueExpression::AddCheck(SumCalculator& calculator) const {
  calculator.Add(value_.CStr(), value_.GetLength());
}

// ---------------------------------------------------------------------------------------------
// Items and arrays

const IParamArrayValue& ParamEmptyArrayItem() {
  // The static Ref keeps one count until exit, so other holders cannot release the item. The cast
  // makes the template deduce const char*; a bare nullptr would deduce std::nullptr_t.
  static Ref<IParamArrayValue> item(new ParamArrayValueSpec<ParamRawValue>(static_cast<const char*>(nullptr)));
  return *item;
}

const IParamArrayValue& ParamEmptyNotArrayItem() {
  static Ref<IParamArrayValue> item(new ParamArrayValueSpec<ParamRawValue>(static_cast<const char*>(nullptr)));
  return *item;
}

// These defaults serve plain values; nested lists override them. AddArrayValue answers null here,
// so callers must test its result.
int IParamArrayValue::GetItemCount() const {
  SeverityMessage(3, "Value not an array.");
  return 0;
}
void IParamArrayValue::AddValue(const char* value) { SeverityMessage(3, "Value not an array."); }
void IParamArrayValue::AddValue(int value) { SeverityMessage(3, "Value not an array."); }
void IParamArrayValue::AddValue(float value) { SeverityMessage(3, "Value not an array."); }
IParamArrayValue* IParamArrayValue::AddArrayValue() {
  SeverityMessage(3, "Value not an array.");
  return nullptr;
}

const IParamArrayValue& IParamArrayValue::operator[](int index) const {
  // A plain value's GetItem returns null, which becomes the empty item, so chained indexing such
  // as a[1][2] needs no null checks.
  const IParamArrayValue* item = GetItem(index);
  return item ? *item : ParamEmptyArrayItem();
}

const IParamArrayValue* ParamRawArray::GetItemRaw(int index) const {
  if (index < 0 || index >= items_.Size()) return &ParamEmptyArrayItem();
  return items_[index].GetRef();
}

void ParamRawArray::ReleaseItems() {
  Ref<IParamArrayValue>* items = items_.Data();
  const int n = items_.Size();
  for (int i = 0; i < n; i++) {
    // Items lie apart from their table: the ones ahead are asked for while this one goes.
    if (i + 4 < n) __builtin_prefetch(items[i + 4].GetRef(), 1);
    // Detach empties the slot without dropping its count, which is then given up below. Clear at
    // the end thus meets null references; with a plain GetRef the count would be dropped twice.
    IParamArrayValue* item = items[i].Detach();
    if (!item) continue;
    // An item is almost always held by its array alone. Then nobody else can take a count on
    // it meanwhile (items are never taken back from a count of 0), and it goes as the last
    // release would send it, without the locked decrement, which would hold back the reads of
    // the items ahead.
    if (item->RefCounter() == 1)
      item->OnUnused();
    else
      item->Release();
  }
  items_.Clear();
}

void ParamRawArray::AppendText(const char* value) { AppendItem(new ParamArrayValueSpec<ParamRawValue>(value)); }
IParamArrayValue* ParamRawArray::AppendArray() {
  auto* item = new ParamArrayValueArray();
  AppendItem(item);
  // The list's Ref owns the new item. The returned pointer is borrowed and ends with that item
  // unless the caller takes a count.
  return item;
}

void ParamRawArray::SetFileItems(ParamFile* file) {
  // Nested lists recurse through their own SetFile; integers and floats ignore it. Items appended
  // later are not attached, which is why ParamClass::Update calls this after copying. Arrays
  // sharing an item see the change too.
  for (auto& item : items_) item->SetFile(file);
}

void ParamRawArray::CheckItems(SumCalculator& calculator) const {
  for (const auto& item : items_) item->CalculateCheckValue(calculator);
}

double ParamRawArray::ItemsMemory() const {
  // Counts reserved slots, not used ones: with 8-byte pointers, 3 items in a table of 16 cost 128
  // bytes plus the items.
  double total = static_cast<double>(items_.MaxSize()) * sizeof(void*);
  for (const auto& item : items_) total += static_cast<double>(item->GetSizeOf());
  return total;
}

// Guards the public AddValue family. ParamClass::Update appends items directly and tests the
// class's level itself.
bool ParamArray::CanAdd() const {
  if (access_ < PAReadAndCreate) return true;
  if (access_ == PAReadAndCreate) {
    ReportMessage("Attempt to modify add-only item %s", GetName().CStr());
  } else {
    ReportMessage("Attempt to modify read-only item %s", GetName().CStr());
  }
  return false;
}

void ParamArray::AddValue(const char* value) {
  if (CanAdd()) AppendText(value);
}
void ParamArray::AddValue(int value) {
  if (CanAdd()) AppendInt(value);
}
void ParamArray::AddValue(float value) {
  if (CanAdd()) AppendFloat(value);
}
IParamArrayValue* ParamArray::AddArrayValue() { return CanAdd() ? AppendArray() : nullptr; }

const IParamArrayValue& ParamArray::operator[](int index) const {
  if (index < 0 || index >= items_.Size()) {
    // Prints index + 1, the size the read would have needed: index 5 in an array of 3 reports 6
    // entries. GetItemRaw makes the same substitution silently.
    SeverityMessage(3, "Config: '%s' array does not have %d entries.", GetName().CStr(), index + 1);
    return ParamEmptyArrayItem();
  }
  return *items_[index];
}

