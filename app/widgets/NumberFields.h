// Text fields and editable combo boxes that keep what the user types numeric.
//
// The decimal members show the decimal point of their language (the
// widget's locale) and read "." as one too.
//
// Each member cleans its text on every change (typing, pasting, setText)
// before the line edit takes it over, so textEdited, textChanged and
// editingFinished only ever carry cleaned text. When editing ends (Return or
// Enter, or the focus leaving), the member's end rule replaces a text below
// its bound before editingFinished is emitted. The cleaning is the line
// edit's validator: do not replace it.
//
// The combo boxes are always editable, never add typed texts to their list
// and do not complete typed texts from it.
#pragma once

#include <QComboBox>
#include <QLineEdit>
#include <QStringView>

namespace pictavel {

// The numeric reading of a text: the leading number after any white space
// (optional sign, digits, and for FloatingValue a fraction), 0 when the text
// starts with anything else. Out-of-range readings saturate.
qint64 WholeNumberValue(QStringView text);
double FloatingValue(QStringView text);

// Whole numbers (32-bit) of 0 or more.
class WholeNumberField : public QLineEdit {
  Q_OBJECT
 public:
  explicit WholeNumberField(QWidget* parent = nullptr);
};

// Decimal numbers of 0 or more; an empty field stays empty. Output width
// and height.
class NumberField : public QLineEdit {
  Q_OBJECT
 public:
  explicit NumberField(QWidget* parent = nullptr);

  // The number as stored and read by FloatingValue, with "." for a decimal
  // point, whichever the field's language shows ("2,5" in German).
  QString numberText() const;
  void setNumberText(const QString& number);
};

// Whole numbers of 0 or more.
class ZeroCountNumberField : public QLineEdit {
  Q_OBJECT
 public:
  explicit ZeroCountNumberField(QWidget* parent = nullptr);
};

// Single-precision numbers of 0 or more.
class StartDigitNumberField : public QLineEdit {
  Q_OBJECT
 public:
  explicit StartDigitNumberField(QWidget* parent = nullptr);
};

// Page numbers: whole numbers of 1 or more. First and last page fields.
class PageCountNumberField : public QLineEdit {
  Q_OBJECT
 public:
  explicit PageCountNumberField(QWidget* parent = nullptr);
};

// Single-precision sizes of 0.5 or more while typing; below 0.5 at the end
// of editing gives 0.
class FileSizeNumberField : public QLineEdit {
  Q_OBJECT
 public:
  explicit FileSizeNumberField(QWidget* parent = nullptr);
};

// Whole numbers of 1 or more.
class FontSizeNumberField : public QLineEdit {
  Q_OBJECT
 public:
  explicit FontSizeNumberField(QWidget* parent = nullptr);
};

// Whole numbers of 0 or more.
class RotationAngleNumberField : public QLineEdit {
  Q_OBJECT
 public:
  explicit RotationAngleNumberField(QWidget* parent = nullptr);
};

// Whole numbers of 0 or more.
class ShadowBlurNumberField : public QLineEdit {
  Q_OBJECT
 public:
  explicit ShadowBlurNumberField(QWidget* parent = nullptr);
};

// Whole numbers of -5000 or more; a lone "-" may stand while typing.
class ShadowXOffsetNumberField : public QLineEdit {
  Q_OBJECT
 public:
  explicit ShadowXOffsetNumberField(QWidget* parent = nullptr);
};

// As ShadowXOffsetNumberField.
class ShadowYOffsetNumberField : public QLineEdit {
  Q_OBJECT
 public:
  explicit ShadowYOffsetNumberField(QWidget* parent = nullptr);
};

// Whole percentages of 1 or more; percent signs may stand around the number.
class PDFScaleNumberField : public QLineEdit {
  Q_OBJECT
 public:
  explicit PDFScaleNumberField(QWidget* parent = nullptr);
};

// Decimal numbers of 0 or more.
class CharSpaceField : public QLineEdit {
  Q_OBJECT
 public:
  explicit CharSpaceField(QWidget* parent = nullptr);
};

// Page lists such as "1-5,8": digits, hyphens and commas only, no doubled
// separator at the end.
class PageRangeNumberField : public QLineEdit {
  Q_OBJECT
 public:
  explicit PageRangeNumberField(QWidget* parent = nullptr);
};

// Resolution in dots per inch. Both resolution controls. Junk after a
// leading number is dropped; a text that holds no number, an empty one and
// one below 1 stay as they are, for the check before use to refuse.
class ResolutionComboBox : public QComboBox {
  Q_OBJECT
 public:
  explicit ResolutionComboBox(QWidget* parent = nullptr);
};

// Whole percentages from 1 to 6400; percent signs may stand around the
// number.
class ScaleComboBox : public QComboBox {
  Q_OBJECT
 public:
  explicit ScaleComboBox(QWidget* parent = nullptr);
};

}  // namespace pictavel
