/*
 * A see-through layer over the parent widget holds a busy bar and a message label, centred one
 * above the other. StartAddSpinning and SetMessageString choose which of the two are visible and
 * then share ShowOverParent, while StopAddSpinning and removeMessageString hide the whole layer.
 * An event filter on the parent passes its resizes to FollowParent, because this widget sits in no
 * layout of its parent.
 */
#include "widgets/ProgressHUDView.h"

#include <QEvent>
#include <QLabel>
#include <QPainter>
#include <QProgressBar>
#include <QRadialGradient>
#include <QVBoxLayout>

#include <algorithm>

namespace pictavel {

ProgressHUDView::ProgressHUDView(QWidget* parent)
    : QWidget(parent), spinProgressIndicator_(new QProgressBar(this)), messageTextField_(new QLabel(this)) {
  setAttribute(Qt::WA_TransparentForMouseEvents);
  setAttribute(Qt::WA_NoSystemBackground);

  // A busy bar (range 0..0) animates by itself, like an indeterminate spinner.
  spinProgressIndicator_->setRange(0, 0);
  spinProgressIndicator_->setTextVisible(false);
  spinProgressIndicator_->setFixedWidth(180);
  //% "Adding documents"
  spinProgressIndicator_->setAccessibleName(qtTrId("AddingDocumentsTitle"));
  spinProgressIndicator_->hide();

  messageTextField_->setAlignment(Qt::AlignCenter);
  messageTextField_->setWordWrap(true);
  messageTextField_->setTextInteractionFlags(Qt::NoTextInteraction);
  messageTextField_->setStyleSheet(QStringLiteral("color: white; font-weight: bold;"));
  messageTextField_->hide();

  auto* layout = new QVBoxLayout(this);
  layout->addStretch();
  layout->addWidget(spinProgressIndicator_, 0, Qt::AlignHCenter);
  layout->addWidget(messageTextField_, 0, Qt::AlignHCenter);
  layout->addStretch();

  // An explicit hide keeps the overlay from appearing along with its parent when the parent is
  // first shown.
  hide();
  if (parent != nullptr) {
    parent->installEventFilter(this);
    FollowParent();
  }
}

void ProgressHUDView::FollowParent() {
  // The parent's rect() starts at 0,0, which is right here because a child's geometry is given in
  // its parent's coordinates.
  if (parentWidget() != nullptr) setGeometry(parentWidget()->rect());
}

bool ProgressHUDView::eventFilter(QObject* watched, QEvent* event) {
  if (watched == parentWidget() && event->type() == QEvent::Resize) FollowParent();
  return QWidget::eventFilter(watched, event);
}

void ProgressHUDView::paintEvent(QPaintEvent*) {
  // A vignette: clear in the centre, darkening to 75 % black at the edges.
  const QRectF bounds = rect();
  const QPointF centre(bounds.width() / 2.0, bounds.height() / 2.0);
  // The radius is the whole longer side, so the last colour stop lies outside the widget: at 800 x
  // 600 the left and right edges are 400 of 800 out, an alpha of about 95.
  QRadialGradient gradient(centre, std::max(bounds.width(), bounds.height()));
  gradient.setColorAt(0.0, QColor(0, 0, 0, 0));
  gradient.setColorAt(1.0, QColor(0, 0, 0, 191));
  gradient.setSpread(QGradient::PadSpread);
  QPainter painter(this);
  painter.fillRect(bounds, gradient);
}

void ProgressHUDView::StartAddSpinning() {
  spinProgressIndicator_->show();
  messageTextField_->show();
  ShowOverParent();
}

void ProgressHUDView::ShowOverParent() {
  FollowParent();
  show();
  // Puts the overlay above siblings that were added to the parent after it.
  raise();
  update();
}

void ProgressHUDView::StopAddSpinning() {
  hide();
  update();
  spinProgressIndicator_->hide();
  messageTextField_->show();
}

void ProgressHUDView::SetMessageString(const QString& message) {
  spinProgressIndicator_->hide();
  messageTextField_->setText(message);
  messageTextField_->show();
  ShowOverParent();
}

void ProgressHUDView::removeMessageString() {
  hide();
  update();
  messageTextField_->hide();
}

}  // namespace pictavel
