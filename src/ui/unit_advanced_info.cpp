/*
 * Builds the "Advanced info" dialog by hand with fixed pixel geometry and fills it from an
 * analysis report. The constructor lays out a tab control with three pages: "Frames" holds rows of
 * right-aligned captions with value labels, "Errors" holds a list that shows but cannot be
 * selected, and "ID3" holds borderless read-only line edits. The widgets that take values are
 * stored in the dialog's public fields through small tables of field addresses. FillAdvancedInfo
 * writes into those fields, so it needs the constructor to have run first, and it may run again
 * for each file.
 */
#include "ui/unit_advanced_info.h"

#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTabWidget>

#include "core/scan/analyse_file.h"
#include "text/display_text.h"
#include "ui/window_font.h"

namespace vestrak::ui {

namespace {

// A caption that ends at `right`: right-aligned labels grow to the left, so
// a face wider than the one the page was drawn for never cuts them short.
QLabel* NewCaption(QWidget* page, const char* caption, int right, int top) {
  auto* label = new QLabel(QString::fromUtf8(caption), page);
  label->setAlignment(Qt::AlignRight | Qt::AlignTop);
  // adjustSize first sizes the label to its own text, so width() is the caption's width. A caption
  // 150 pixels wide that ends at 167 lands at x 17.
  label->adjustSize();
  label->move(right - label->width(), top);
  return label;
}

QLabel* NewValue(QWidget* page, const char* text, int left, int top) {
  auto* label = new QLabel(QString::fromUtf8(text), page);
  // The value column is a fixed 40 pixels wide. The height follows the label's size hint for the
  // current font.
  label->setGeometry(left, top, 40, label->sizeHint().height());
  return label;
}

// A text that only displays: read-only, no border, no tab stop, on the
// page's own background.
QLineEdit* NewFieldEdit(QWidget* page, int top) {
  auto* edit = new QLineEdit(page);
  edit->setReadOnly(true);
  edit->setFrame(false);
  edit->setFocusPolicy(Qt::NoFocus);
  // The negative margins pull the text toward the left edge and trim top and bottom, so it fits
  // the 13-pixel-high box set below.
  edit->setTextMargins(-2, -1, 0, -1);
  edit->setAutoFillBackground(false);
  QPalette palette = edit->palette();
  // A transparent base, together with autofill being off, lets the page's background show through
  // the edit.
  palette.setColor(QPalette::Base, Qt::transparent);
  edit->setPalette(palette);
  // x 56 starts 5 pixels right of the captions, which end at 51.
  edit->setGeometry(56, top, 153, 13);
  return edit;
}

QString YesNo(bool flag) {
  return QString::fromLatin1(FlagText(flag));
}

}  // namespace

TFormAdvancedInfo::TFormAdvancedInfo(QWidget* parent) : QDialog(parent) {
  // A fixed dialog without title-bar buttons: "Ok" and Esc close it.
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
  setWindowTitle(QStringLiteral("Advanced info"));
  setFont(WindowFont());
  setFixedSize(kClientWidth, kClientHeight);
  move(278, 218);

  PageControlInfo = new QTabWidget(this);
  PageControlInfo->setGeometry(8, 8, 217, 129);
  // Without scroll arrows, all three tabs have to share the 217-pixel width.
  PageControlInfo->setUsesScrollButtons(false);

  ButtonOk = new QPushButton(QStringLiteral("&Ok"), this);
  ButtonOk->setGeometry(160, 152, 65, 25);
  // As the default button, Ok is pressed by Enter.
  ButtonOk->setDefault(true);
  connect(ButtonOk, &QPushButton::clicked, this, &TFormAdvancedInfo::ButtonOkClick);

  TabSheetFrames = NewPage(PageControlInfo, "TabSheetFrames", "Frames");
  const struct {
    const char* caption;
    QLabel** value;
    const char* text;
  } rows[] = {
      {"Total number of frames:", &LabelNumberFH, "0"},
      {"Number of missing frame headers:", &LabelNumberMissingFH, "0"},
      {"First frame(s) invalid:", &LabelFirstFrameInvalid, "no"},
      {"First frame missing:", &LabelFirstFrameMissing, "no"},
      {"Last frame incomplete:", &LabelLastFrameIncomplete, "no"},
      {"WAV embedded mp3 file:", &LabelWAVembedded, "no"},
  };
  // The rows start at y 6 and step by 16, so the six rows sit at 6, 22, 38, 54, 70 and 86.
  int top = 6;
  for (const auto& row : rows) {
    NewCaption(TabSheetFrames, row.caption, 167, top);
    *row.value = NewValue(TabSheetFrames, row.text, 173, top);
    top += 16;
  }

  TabSheetMisc = NewPage(PageControlInfo, "TabSheetMisc", "Errors");
  auto* intro =
      new QLabel(QStringLiteral("While all the frames inside the mp3 are likely to carry "
                                "the same information, sometimes inconsistencies appear."),
                 TabSheetMisc);
  intro->setWordWrap(true);
  intro->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  intro->setGeometry(8, 4, 193, 41);
  auto* list_caption = new QLabel(QStringLiteral("Here's the list of those found:"), TabSheetMisc);
  list_caption->setWordWrap(true);
  list_caption->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  list_caption->setGeometry(8, 52, 81, 41);
  ListBoxInconsistent = new QListWidget(TabSheetMisc);
  ListBoxInconsistent->setGeometry(96, 52, 105, 45);
  // Uniform sizes let the list skip measuring each entry.
  ListBoxInconsistent->setUniformItemSizes(true);
  ListBoxInconsistent->setFocusPolicy(Qt::NoFocus);
  ListBoxInconsistent->setSelectionMode(QAbstractItemView::NoSelection);
  QPalette list_palette = ListBoxInconsistent->palette();
  // Giving the list the button colour as its base makes it read as a display, not an input; with
  // no focus and no selection it cannot be used as one.
  list_palette.setColor(QPalette::Base, list_palette.color(QPalette::Button));
  ListBoxInconsistent->setPalette(list_palette);

  TabSheetID3 = NewPage(PageControlInfo, "TabSheetID3", "ID3");
  const struct {
    const char* caption;
    QLineEdit** edit;
  } fields[] = {
      {"Title:", &EditTitle}, {"Artist:", &EditArtist},   {"Album:", &EditAlbum},
      {"Genre:", &EditGenre}, {"Comment:", &EditComment},
  };
  // The five ID3 rows sit at y 8, 24, 40, 56 and 72, with captions ending at 51 and edits starting
  // at 56.
  top = 8;
  for (const auto& field : fields) {
    NewCaption(TabSheetID3, field.caption, 51, top);
    *field.edit = NewFieldEdit(TabSheetID3, top);
    top += 16;
  }

  // The Frames page is the one shown when the dialog opens.
  PageControlInfo->setCurrentWidget(TabSheetFrames);
}

void TFormAdvancedInfo::FillAdvancedInfo(const AnalysisReport& report) {
  // This flag is derived from the report by FirstFrameMissing rather than read from a field.
  LabelFirstFrameMissing->setText(YesNo(FirstFrameMissing(report)));
  LabelFirstFrameInvalid->setText(YesNo(report.FirstFramesInvalid));
  LabelLastFrameIncomplete->setText(YesNo(report.LastFrameIncomplete));
  LabelNumberMissingFH->setText(QString::number(report.MissingHeaders));
  LabelNumberFH->setText(QString::number(report.Frames.FrameCount));
  LabelWAVembedded->setText(YesNo(report.RiffHeader));

  // Clearing first keeps the previous file's entries from showing up again.
  ListBoxInconsistent->clear();
  for (const std::string& field : InconsistentFieldTexts(report))
    ListBoxInconsistent->addItem(QString::fromStdString(field));

  // The ID3v1 tag's fields when there is one, else the ID3v2 tag's.
  const std::optional<TagTexts> tag = ShownTagTexts(report);
  // Hiding the tab leaves its edits untouched.
  PageControlInfo->setTabVisible(PageControlInfo->indexOf(TabSheetID3), tag.has_value());
  if (tag) {
    EditTitle->setText(QString::fromStdString(tag->Title));
    EditArtist->setText(QString::fromStdString(tag->Artist));
    EditAlbum->setText(QString::fromStdString(tag->Album));
    EditComment->setText(QString::fromStdString(tag->Comment));
    // The genre line is built from the whole tag, not from one field.
    EditGenre->setText(QString::fromStdString(GenreLineText(*tag)));
    // Long texts show their beginning, as a fresh edit would.
    for (QLineEdit* edit : {EditTitle, EditArtist, EditAlbum, EditComment, EditGenre})
      edit->setCursorPosition(0);
  }
}

void TFormAdvancedInfo::ButtonOkClick() {
  // accept ends the modal exec with the Accepted result.
  accept();
}

}  // namespace vestrak::ui
