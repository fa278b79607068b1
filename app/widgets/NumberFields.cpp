#include "widgets/NumberFields.h"

#include <QFocusEvent>
#include <QLocale>
#include <QValidator>

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <limits>
#include <optional>
#include <type_traits>

namespace pictavel {
namespace {

// How one member cleans: its text rule while typing and at the end of
// editing, and the numbers those rules use.
struct FieldRule {
  enum class EndCompare { None, Below, AtOrBelow };

  // `point` is the decimal point of the field's language, which numbers
  // are shown with; "." is read as one too.
  std::optional<QString> (*whileTyping)(QStringView text, const FieldRule& rule, QChar point);
  std::optional<QString> (*atEnd)(QStringView text, const FieldRule& rule, QChar point);
  // Percent signs instead of white space may stand around a clean number.
  bool percentSkipped = false;
  // While typing, a reading below `low` becomes `low`, one above `high`
  // becomes `high` (the upper limit also applies to a clean text).
  double low = 0;
  double high = std::numeric_limits<double>::infinity();
  // A lone "-" stands so that a negative number can be typed from its sign.
  bool loneMinusStands = false;
  // At the end of editing, a reading below (or at) `endLimit` becomes
  // `endValue`.
  EndCompare endCompare = EndCompare::None;
  double endLimit = 0;
  double endValue = 0;
};

bool IsAsciiDigit(QChar c) { return c >= u'0' && c <= u'9'; }

// A language whose decimal point is not one character (none that Qt knows)
// keeps ".".
QChar DecimalPointOf(const QLocale& locale) {
  const QString point = locale.decimalPoint();
  return point.size() == 1 && !IsAsciiDigit(point[0]) ? point[0] : QChar(u'.');
}

qsizetype Skip(QStringView text, qsizetype pos, bool percentSkipped) {
  while (pos < text.size() && (percentSkipped ? text[pos] == u'%' : text[pos].isSpace())) ++pos;
  return pos;
}

// Skips an optional sign at `pos`, telling whether it was a minus.
qsizetype SkipSign(QStringView text, qsizetype pos, bool* negative) {
  *negative = pos < text.size() && text[pos] == u'-';
  return pos < text.size() && (text[pos] == u'-' || text[pos] == u'+') ? pos + 1 : pos;
}

qsizetype SkipDigits(QStringView text, qsizetype pos) {
  while (pos < text.size() && IsAsciiDigit(text[pos])) ++pos;
  return pos;
}

template <typename T>
struct Scanned {
  bool found = false;
  T value{};
  qsizetype end = 0;
};

// Optional sign and digits at `pos`; saturates at the limits of T.
template <typename T>
Scanned<T> ScanWhole(QStringView text, qsizetype pos) {
  Scanned<T> result;
  bool negative = false;
  pos = SkipSign(text, pos, &negative);
  const qsizetype digitsStart = pos;
  qint64 magnitude = 0;
  bool saturated = false;
  for (; pos < text.size() && IsAsciiDigit(text[pos]); ++pos) {
    const int digit = text[pos].unicode() - u'0';
    if (magnitude > (std::numeric_limits<T>::max() - digit) / 10) saturated = true;
    if (!saturated) magnitude = magnitude * 10 + digit;
  }
  if (pos == digitsStart) return result;
  result.found = true;
  result.end = pos;
  if (saturated) {
    result.value = negative ? std::numeric_limits<T>::min() : std::numeric_limits<T>::max();
  } else {
    result.value = static_cast<T>(negative ? -magnitude : magnitude);
  }
  return result;
}

bool IsDecimalPoint(QChar c, QChar point) { return c == u'.' || c == point; }

// Optional sign, digits, optional fraction, at least one digit; saturates at
// the largest finite T and reads too small a value as 0.
template <typename T>
Scanned<T> ScanFloating(QStringView text, qsizetype pos, QChar point) {
  Scanned<T> result;
  bool negative = false;
  pos = SkipSign(text, pos, &negative);
  const qsizetype numberStart = pos;
  pos = SkipDigits(text, pos);
  bool digits = pos > numberStart;
  bool nonZeroBeforePoint = false;
  for (qsizetype i = numberStart; i < pos; ++i) nonZeroBeforePoint = nonZeroBeforePoint || text[i] != u'0';
  if (pos < text.size() && IsDecimalPoint(text[pos], point)) {
    const qsizetype fractionEnd = SkipDigits(text, pos + 1);
    if (digits || fractionEnd > pos + 1) {
      digits = true;
      pos = fractionEnd;
    }
  }
  if (!digits) return result;

  const QByteArray ascii = text.sliced(numberStart, pos - numberStart).toString().replace(point, u'.').toLatin1();
  T magnitude{};
  const std::from_chars_result parsed =
      std::from_chars(ascii.constData(), ascii.constData() + ascii.size(), magnitude);
  const std::errc error = parsed.ec;
  if (error == std::errc::result_out_of_range) {
    magnitude = nonZeroBeforePoint ? std::numeric_limits<T>::max() : T(0);
  } else if (error != std::errc()) {
    magnitude = T(0);
  }
  result.found = true;
  result.value = negative ? -magnitude : magnitude;
  result.end = pos;
  return result;
}

template <typename T>
Scanned<T> ScanNumber(QStringView text, qsizetype pos, QChar point) {
  if constexpr (std::is_integral_v<T>) {
    return ScanWhole<T>(text, pos);
  } else {
    return ScanFloating<T>(text, pos, point);
  }
}

template <typename T>
bool IsClean(QStringView text, bool percentSkipped, QChar point) {
  const Scanned<T> scanned = ScanNumber<T>(text, Skip(text, 0, percentSkipped), point);
  return scanned.found && Skip(text, scanned.end, percentSkipped) == text.size();
}

template <typename T>
T Reading(QStringView text, QChar point) {
  const Scanned<T> scanned = ScanNumber<T>(text, Skip(text, 0, false), point);
  return scanned.found ? scanned.value : T(0);
}

template <typename T>
QString Format(T value, QChar point) {
  if constexpr (std::is_integral_v<T>) {
    return QString::number(static_cast<qint64>(value));
  } else {
    // Fixed notation, shortest text that reads back as the same value; no
    // exponent, which the fields would not read back. Adding 0 turns -0 into 0.
    std::array<char, 512> buffer{};
    const auto [end, error] = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value + T(0),
                                            std::chars_format::fixed);
    if (error != std::errc()) return QStringLiteral("0");
    return QString::fromLatin1(buffer.data(), end - buffer.data()).replace(u'.', point);
  }
}

template <typename T>
std::optional<QString> NumberWhileTyping(QStringView text, const FieldRule& rule, QChar point) {
  if (rule.loneMinusStands && text == u"-") return std::nullopt;
  const bool hasHigh = std::isfinite(rule.high);
  const T high = hasHigh ? static_cast<T>(rule.high) : std::numeric_limits<T>::max();
  if (IsClean<T>(text, rule.percentSkipped, point)) {
    // Below the bound stays: the end rule takes care of it.
    if (hasHigh && Reading<T>(text, point) > high) return Format<T>(high, point);
    return std::nullopt;
  }
  if (text.isEmpty()) return std::nullopt;
  T value = Reading<T>(text, point);
  if (value < static_cast<T>(rule.low)) value = static_cast<T>(rule.low);
  if (hasHigh && value > high) value = high;
  return Format<T>(value, point);
}

template <typename T>
std::optional<QString> NumberAtEnd(QStringView text, const FieldRule& rule, QChar point) {
  const T value = Reading<T>(text, point);
  const T limit = static_cast<T>(rule.endLimit);
  switch (rule.endCompare) {
    case FieldRule::EndCompare::Below:
      if (value < limit) return Format<T>(static_cast<T>(rule.endValue), point);
      break;
    case FieldRule::EndCompare::AtOrBelow:
      if (value <= limit) return Format<T>(static_cast<T>(rule.endValue), point);
      break;
    case FieldRule::EndCompare::None:
      break;
  }
  return std::nullopt;
}

bool IsPageListCharacter(QChar c) { return IsAsciiDigit(c) || c == u'-' || c == u','; }
bool IsPageListSeparator(QChar c) { return c == u'-' || c == u','; }

std::optional<QString> PageListWhileTyping(QStringView text, const FieldRule&, QChar) {
  const qsizetype start = Skip(text, 0, false);
  qsizetype end = start;
  while (end < text.size() && IsPageListCharacter(text[end])) ++end;
  QString run = text.sliced(start, end - start).toString();
  if (run.size() == 1 && IsPageListSeparator(run[0])) run.clear();
  // One character per change, so a pasted "1---" keeps "1--".
  if (run.size() >= 2 && IsPageListSeparator(run[run.size() - 1]) && IsPageListSeparator(run[run.size() - 2]))
    run.chop(1);
  if (run == text) return std::nullopt;
  return run;
}

std::optional<QString> NoEndRule(QStringView, const FieldRule&, QChar) { return std::nullopt; }

// A resolution is never made up: a text without a leading number, an empty
// one or one below 1 stays as typed, and the check before it is used refuses
// it with a message, instead of 1 dpi being taken silently.
std::optional<QString> ResolutionWhileTyping(QStringView text, const FieldRule&, QChar point) {
  if (IsClean<qint64>(text, false, point)) return std::nullopt;
  const Scanned<qint64> scanned = ScanWhole<qint64>(text, Skip(text, 0, false));
  if (!scanned.found) return std::nullopt;
  return Format<qint64>(scanned.value, point);
}

using EndCompare = FieldRule::EndCompare;

// A member with scan kind T whose typed readings below `low` become `low`,
// and whose reading at the end of editing becomes `endValue` when it lies
// below (or at) `endLimit`.
template <typename T>
FieldRule NumberRule(double low, EndCompare endCompare, double endLimit, double endValue) {
  return FieldRule{.whileTyping = NumberWhileTyping<T>,
                   .atEnd = NumberAtEnd<T>,
                   .low = low,
                   .endCompare = endCompare,
                   .endLimit = endLimit,
                   .endValue = endValue};
}

FieldRule WithPercentSkipped(FieldRule rule) {
  rule.percentSkipped = true;
  return rule;
}

const FieldRule kWholeNumberRule = NumberRule<int32_t>(0, EndCompare::Below, 0, 0);
const FieldRule kNumberRule = NumberRule<double>(0, EndCompare::Below, 0, 0);
const FieldRule kZeroCountRule = NumberRule<qint64>(0, EndCompare::Below, 0, 0);
const FieldRule kStartDigitRule = NumberRule<float>(0, EndCompare::Below, 0, 0);
const FieldRule kPageCountRule = NumberRule<qint64>(1, EndCompare::AtOrBelow, 0, 1);
const FieldRule kFileSizeRule = NumberRule<float>(0.5, EndCompare::Below, 0.5, 0);
const FieldRule kFontSizeRule = NumberRule<qint64>(1, EndCompare::AtOrBelow, 0, 1);
const FieldRule kRotationAngleRule = NumberRule<qint64>(0, EndCompare::AtOrBelow, 0, 0);
const FieldRule kShadowBlurRule = NumberRule<qint64>(0, EndCompare::AtOrBelow, 0, 0);
const FieldRule kShadowOffsetRule = [] {
  FieldRule rule = NumberRule<qint64>(-5000, EndCompare::AtOrBelow, -5000, -5000);
  rule.loneMinusStands = true;
  return rule;
}();
const FieldRule kPDFScaleRule = WithPercentSkipped(NumberRule<qint64>(1, EndCompare::AtOrBelow, 1, 1));
const FieldRule kCharSpaceRule = NumberRule<double>(0, EndCompare::Below, 0, 0);
const FieldRule kScaleRule = [] {
  FieldRule rule = WithPercentSkipped(NumberRule<qint64>(1, EndCompare::None, 0, 0));
  rule.high = 6400;
  return rule;
}();
const FieldRule kPageRangeRule{.whileTyping = PageListWhileTyping, .atEnd = NoEndRule};
const FieldRule kResolutionRule{.whileTyping = ResolutionWhileTyping, .atEnd = NoEndRule};

// Cleaning inside the validator happens before the line edit takes the text
// over, so textEdited, textChanged and editingFinished only ever carry
// cleaned text. The end rule is the validator's fixup, which the line edit
// applies on Return and when the focus leaves a text it is not content with.
class FieldValidator : public QValidator {
 public:
  FieldValidator(const FieldRule& rule, QWidget* field) : QValidator(field), m_rule(rule), m_field(field) {}

  State validate(QString& input, int& pos) const override {
    // The line edit validates a text that the validator rewrote once more, as
    // a change of its own; cleaning that again would drop a second character
    // of a pasted "1---".
    const bool rewrittenJustNow = m_rewritten && *m_rewritten == input;
    m_rewritten.reset();
    if (!rewrittenJustNow) {
      if (std::optional<QString> cleaned = m_rule.whileTyping(input, m_rule, point());
          cleaned && *cleaned != input) {
        input = *cleaned;
        pos = std::min(pos, static_cast<int>(input.size()));
        m_rewritten = input;
      }
    }
    return endRuleResult(input) ? Intermediate : Acceptable;
  }

  void fixup(QString& input) const override {
    if (m_menuOpening) return;
    if (std::optional<QString> ended = endRuleResult(input)) input = *ended;
  }

  // Watches the widget that holds the focus. Opening a menu takes the focus
  // away only until the menu closes: editing has not ended, and a command
  // chosen from the menu must see the text as the user typed it.
  bool eventFilter(QObject* watched, QEvent* event) override {
    m_menuOpening = event->type() == QEvent::FocusOut &&
                    static_cast<QFocusEvent*>(event)->reason() == Qt::PopupFocusReason;
    return QValidator::eventFilter(watched, event);
  }

 private:
  // The text the end rule turns `input` into, when that differs.
  std::optional<QString> endRuleResult(const QString& input) const {
    std::optional<QString> ended = m_rule.atEnd(input, m_rule, point());
    if (ended && *ended == input) return std::nullopt;
    return ended;
  }

  // Looked up each time: the field's language may be set after it is made.
  QChar point() const { return DecimalPointOf(m_field->locale()); }

  const FieldRule& m_rule;
  QWidget* m_field;
  mutable std::optional<QString> m_rewritten;
  bool m_menuOpening = false;
};

// A combo box handles the focus itself and hands its events straight to its
// line edit, past any filter there.
template <typename Widget>
void SetFieldValidator(Widget* widget, const FieldRule& rule) {
  auto* validator = new FieldValidator(rule, widget);
  widget->setValidator(validator);
  widget->installEventFilter(validator);
}

void MakeValidatedComboBox(QComboBox* box, const FieldRule& rule) {
  box->setEditable(true);
  box->setInsertPolicy(QComboBox::NoInsert);
  // Completing "3" to "300" would slip list texts into what the user types.
  box->setCompleter(nullptr);
  SetFieldValidator(box, rule);
}

}  // namespace

qint64 WholeNumberValue(QStringView text) { return Reading<qint64>(text, u'.'); }
double FloatingValue(QStringView text) { return Reading<double>(text, u'.'); }

WholeNumberField::WholeNumberField(QWidget* parent) : QLineEdit(parent) {
  SetFieldValidator(this, kWholeNumberRule);
}
NumberField::NumberField(QWidget* parent) : QLineEdit(parent) { SetFieldValidator(this, kNumberRule); }

// The cleaned text holds at most one decimal point, and no other character
// that a language uses as one.
QString NumberField::numberText() const {
  QString number = text();
  return number.replace(DecimalPointOf(locale()), u'.');
}

void NumberField::setNumberText(const QString& number) {
  QString shown = number;
  setText(shown.replace(u'.', DecimalPointOf(locale())));
}

ZeroCountNumberField::ZeroCountNumberField(QWidget* parent) : QLineEdit(parent) {
  SetFieldValidator(this, kZeroCountRule);
}
StartDigitNumberField::StartDigitNumberField(QWidget* parent) : QLineEdit(parent) {
  SetFieldValidator(this, kStartDigitRule);
}
PageCountNumberField::PageCountNumberField(QWidget* parent) : QLineEdit(parent) {
  SetFieldValidator(this, kPageCountRule);
}
FileSizeNumberField::FileSizeNumberField(QWidget* parent) : QLineEdit(parent) {
  SetFieldValidator(this, kFileSizeRule);
}
FontSizeNumberField::FontSizeNumberField(QWidget* parent) : QLineEdit(parent) {
  SetFieldValidator(this, kFontSizeRule);
}
RotationAngleNumberField::RotationAngleNumberField(QWidget* parent) : QLineEdit(parent) {
  SetFieldValidator(this, kRotationAngleRule);
}
ShadowBlurNumberField::ShadowBlurNumberField(QWidget* parent) : QLineEdit(parent) {
  SetFieldValidator(this, kShadowBlurRule);
}
ShadowXOffsetNumberField::ShadowXOffsetNumberField(QWidget* parent) : QLineEdit(parent) {
  SetFieldValidator(this, kShadowOffsetRule);
}
ShadowYOffsetNumberField::ShadowYOffsetNumberField(QWidget* parent) : QLineEdit(parent) {
  SetFieldValidator(this, kShadowOffsetRule);
}
PDFScaleNumberField::PDFScaleNumberField(QWidget* parent) : QLineEdit(parent) {
  SetFieldValidator(this, kPDFScaleRule);
}
CharSpaceField::CharSpaceField(QWidget* parent) : QLineEdit(parent) {
  SetFieldValidator(this, kCharSpaceRule);
}
PageRangeNumberField::PageRangeNumberField(QWidget* parent) : QLineEdit(parent) {
  SetFieldValidator(this, kPageRangeRule);
}
ResolutionComboBox::ResolutionComboBox(QWidget* parent) : QComboBox(parent) {
  MakeValidatedComboBox(this, kResolutionRule);
}
ScaleComboBox::ScaleComboBox(QWidget* parent) : QComboBox(parent) { MakeValidatedComboBox(this, kScaleRule); }

}  // namespace pictavel
