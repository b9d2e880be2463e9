/*
 * Builds the main window from the model's list of controls and keeps the two in step. User input
 * goes through user_action() into the model; the model then names what changed, and changed() and
 * refresh() copy that control's state to its widget. The widgets therefore hold no state of their
 * own that counts. Menu titles are mostly created empty and get their text in retranslate(), which
 * has to be called once after construction as well as at each change of language.
 */
#include "gui/Form1View.h"

#include <QAction>
#include <QActionGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QResizeEvent>
#include <QStatusBar>
#include <QUrl>
#include <QVBoxLayout>
#include <algorithm>
#include <exception>

#include "gui/MemoLines.h"
#include "gui/WindowFont.h"

namespace tavo {

namespace {

QString qs(const std::string& s) { return QString::fromStdString(s); }
QString shown(const std::string& s) { return shown_text(kFormContext, s); }
QString menu_text(const char* source) { return QCoreApplication::translate(kMenuContext, source); }

// The local files and folders a drag carries (none when it carries anything else).
std::vector<std::string> local_paths(const QMimeData* mime) {
  std::vector<std::string> paths;
  if (!mime || !mime->hasUrls()) return paths;
  for (const QUrl& url : mime->urls()) {
    // One remote address refuses the whole drag, even if the other entries are local.
    if (!url.isLocalFile()) return {};
    paths.push_back(url.toLocalFile().toStdString());
  }
  return paths;
}

// The designed form: the controls at their places and, along its bottom edge below every
// designed control (the lowest ends at 321 of 441), the status line.
class FormArea : public QWidget {
 public:
  explicit FormArea(QWidget* parent) : QWidget(parent) { setObjectName(QStringLiteral("Form1Area")); }
  QStatusBar* status = nullptr;

 protected:
  void resizeEvent(QResizeEvent* event) override {
    QWidget::resizeEvent(event);
    // A resize can come before the constructor has handed over the status bar.
    if (!status) return;
    const int h = status->sizeHint().height();
    // With a form 441 high and a bar 20 high, the bar starts at 421.
    status->setGeometry(0, height() - h, width(), h);
  }
};

}  // namespace

std::string title_with_progress(const std::string& job_title, const std::string& caption) {
  // The jobs write " 34%" for the application's title bar; a window title starts with no blank.
  const auto first = job_title.find_first_not_of(' ');
  // Empty or all blanks means that no job title is to be shown. Otherwise " 34%" with the caption
  // "Tavo" gives "34% - Tavo".
  if (first == std::string::npos) return caption;
  const auto last = job_title.find_last_not_of(' ');
  return job_title.substr(first, last - first + 1) + " - " + caption;
}

Form1View::Form1View(TForm1& model, Host& host, QWidget* parent)
    : QWidget(parent, Qt::Window), model_(model), host_(host) {
  setObjectName(QStringLiteral("Form1"));
  setWindowTitle(shown(model_.Caption()));
  setFont(window_font(model_.FontName(), model_.FontPx()));
  move(model_.Left(), model_.Top());

  // The menu bar over the form. The languages are named each in its own, so that either reader
  // finds the other.
  menu_ = new QMenuBar(this);
  menu_->setObjectName(QStringLiteral("MenuBar"));
  file_menu_ = menu_->addMenu(QString());
  file_menu_->setObjectName(QStringLiteral("FileMenu"));
  // Menu entries click the model's control of that name, just as the button on the form does, so
  // both take the same path. The name is kept as a pointer, which is enough for string literals.
  auto click = [this](const char* control) { return [this, control] { user_action([&] { model_.click(control); }); }; };
  open_ = file_menu_->addAction(QString(), this, click("Button1"));
  convert_ = file_menu_->addAction(QString(), this, click("Button4"));
  batch_ = file_menu_->addAction(QString(), this, [this] {
    if (on_batch_) on_batch_();
  });
  file_menu_->addSeparator();
  quit_ = file_menu_->addAction(QString(), this, click("Button2"));
  settings_menu_ = menu_->addMenu(QString());
  settings_menu_->setObjectName(QStringLiteral("SettingsMenu"));
  settings_ = settings_menu_->addAction(QString(), this, [this] {
    if (on_settings_ && !model_.Closed()) on_settings_();
  });
  open_->setObjectName(QStringLiteral("OpenAction"));
  convert_->setObjectName(QStringLiteral("ConvertAction"));
  batch_->setObjectName(QStringLiteral("BatchAction"));
  quit_->setObjectName(QStringLiteral("QuitAction"));
  settings_->setObjectName(QStringLiteral("SettingsAction"));
  language_menu_ = menu_->addMenu(menu_text("言語 (Language)"));
  language_menu_->setObjectName(QStringLiteral("LanguageMenu"));
  // The group is exclusive: checking one language unchecks the other.
  auto* languages = new QActionGroup(this);
  japanese_ = language_menu_->addAction(QStringLiteral("日本語"));
  english_ = language_menu_->addAction(QStringLiteral("English"));
  for (QAction* a : {japanese_, english_}) {
    a->setCheckable(true);
    languages->addAction(a);
  }
  japanese_->setObjectName(QStringLiteral("LanguageJapanese"));
  english_->setObjectName(QStringLiteral("LanguageEnglish"));
  connect(japanese_, &QAction::triggered, this, [this] {
    if (on_language_) on_language_(Language::Japanese);
  });
  connect(english_, &QAction::triggered, this, [this] {
    if (on_language_) on_language_(Language::English);
  });
  help_menu_ = menu_->addMenu(QString());
  help_menu_->setObjectName(QStringLiteral("HelpMenu"));
  about_ = help_menu_->addAction(QString(), this, [this] {
    if (on_about_) on_about_();
  });
  about_->setObjectName(QStringLiteral("AboutAction"));
  setAcceptDrops(true);

  auto* area = new FormArea(this);
  form_ = area;
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->setMenuBar(menu_);
  layout->addWidget(form_);
  // The menu bar's height is added on top, so that the form below it keeps the full height the
  // model gives.
  resize(model_.Width(), model_.Height() + menu_->sizeHint().height());

  for (const Control& c : model_.controls()) {
    QWidget* w = make_widget(c);
    w->setObjectName(qs(c.name));
    // Set before refresh(), because a label without a width measures its caption in this font.
    if (c.font_px > 0) w->setFont(window_font(model_.FontName(), c.font_px));
    // refresh() finds the widget through this map, so the entry has to be there first.
    widgets_.emplace(c.name, w);
    refresh(c);
    // A control lacking a width or height is only moved and keeps the size its widget has.
    if (c.width > 0 && c.height > 0)
      w->setGeometry(c.left, c.top, c.width, c.height);
    else
      w->move(c.left, c.top);
  }
  status_ = new QStatusBar(form_);
  status_->setObjectName(QStringLiteral("StatusBar"));
  status_->setSizeGripEnabled(false);
  area->status = status_;
  // Done after area->status is set, so that the resize also places the status line.
  form_->resize(model_.Width(), model_.Height());

  // Registered last, when every widget a change could name exists.
  listener_ = model_.add_listener([this](std::string_view name) { changed(name); });
  setVisible(model_.Visible());
}

// The listener captures this view, so it must not stay in the model. The model has to outlive the
// view for this call.
Form1View::~Form1View() { model_.remove_listener(listener_); }

QWidget* Form1View::widget(std::string_view name) const {
  auto it = widgets_.find(name);
  return it == widgets_.end() ? nullptr : it->second;
}

template <typename Action>
void Form1View::user_action(Action&& action) {
  // Once the model is closed, late clicks and edits do nothing. An exception from the model ends
  // here as a message box instead of passing through Qt's event loop.
  if (model_.Closed()) return;
  try {
    action();
  } catch (const std::exception& e) {
    host_.message_box(e.what(), model_.title(), MsgButtons::Ok);
  }
}

// Each widget is a child of form_, which deletes it. The signals connected here are sent for the
// user's input only, not for the setters refresh() calls, so showing a model change does not send
// it back to the model.
QWidget* Form1View::make_widget(const Control& c) {
  // The slots keep their own copy of the name, as they run long after this call.
  const std::string name = c.name;
  switch (c.kind) {
    case ControlKind::Button: {
      auto* b = new QPushButton(form_);
      connect(b, &QPushButton::clicked, this, [this, name] { user_action([&] { model_.click(name); }); });
      return b;
    }
    case ControlKind::CheckBox: {
      auto* b = new QCheckBox(form_);
      connect(b, &QCheckBox::clicked, this, [this, name] {
        user_action([&] { model_.click(name); });
        // The model decides the state (a refused click leaves it); show what it holds.
        if (const Control* m = model_.find_control(name)) refresh(*m);
      });
      return b;
    }
    case ControlKind::Edit: {
      auto* e = new QLineEdit(form_);
      connect(e, &QLineEdit::textEdited, this,
              [this, name](const QString& text) { user_action([&] { model_.set_text(name, text.toStdString()); }); });
      return e;
    }
    case ControlKind::ComboBox: {
      auto* box = new QComboBox(form_);
      // Items are translated but keep the model's order, so the index the user picks is valid for
      // select_item().
      for (const std::string& item : c.items) box->addItem(shown(item));
      connect(box, &QComboBox::activated, this,
              [this, name](int index) { user_action([&] { model_.select_item(name, index); }); });
      return box;
    }
    case ControlKind::ProgressBar: {
      auto* bar = new QProgressBar(form_);
      // The model's position is taken as a percentage; QProgressBar ignores a value outside this
      // range.
      bar->setRange(0, 100);
      bar->setTextVisible(false);
      return bar;
    }
    case ControlKind::Memo: {
      auto* memo = new QPlainTextEdit(form_);
      memo->setReadOnly(true);
      // Starts this memo's count for show_new_lines(), which refresh() calls right after the
      // widget is made.
      memo_shown_.emplace(name, 0);
      return memo;
    }
    case ControlKind::Label: break;
  }
  return new QLabel(form_);
}

QAction* Form1View::language_action(Language language) const {
  return language == Language::English ? english_ : japanese_;
}

void Form1View::retranslate(Language language) {
  // Checking an action from code does not send triggered(), so on_language_ is not called again
  // from here.
  language_action(language)->setChecked(true);
  file_menu_->setTitle(menu_text("ファイル(&F)"));
  open_->setText(menu_text("WAVファイルを開く..."));
  convert_->setText(menu_text("変換"));
  batch_->setText(menu_text("一括変換の一覧"));
  quit_->setText(menu_text("終わり"));
  settings_menu_->setTitle(menu_text("設定(&S)"));
  settings_->setText(menu_text("設定..."));
  language_menu_->setTitle(menu_text("言語 (Language)"));
  help_menu_->setTitle(menu_text("ヘルプ(&H)"));
  about_->setText(menu_text("Tavoについて"));
  // Item texts are replaced in place, which keeps the box's current index; refresh() then sets the
  // control's other texts in the new language.
  for (const Control& c : model_.controls()) {
    if (c.kind == ControlKind::ComboBox)
      if (auto* box = static_cast<QComboBox*>(widget(c.name)))
        for (int i = 0; i < box->count() && i < static_cast<int>(c.items.size()); ++i)
          box->setItemText(i, shown(c.items[static_cast<std::size_t>(i)]));
    refresh(c);
  }
  // The caption is part of the title, so the last job title is joined with it again.
  show_progress_title(job_title_);
}

void Form1View::changed(std::string_view name) {
  // "Form1" stands for the window itself, and here only its visibility is followed. A name that is
  // neither this nor a control's is ignored.
  if (name == "Form1") {
    setVisible(model_.Visible());
    return;
  }
  if (const Control* c = model_.find_control(name)) refresh(*c);
}

void Form1View::refresh(const Control& c) {
  // Shows the whole control, whatever part of it changed. The casts below rely on make_widget()
  // having chosen the widget class by the same kind.
  QWidget* w = widget(c.name);
  if (!w) return;
  const QString text = qs(c.text);
  switch (c.kind) {
    case ControlKind::Button: static_cast<QPushButton*>(w)->setText(shown(c.text)); break;
    case ControlKind::CheckBox: {
      auto* b = static_cast<QCheckBox*>(w);
      b->setText(shown(c.text));
      b->setChecked(c.checked);
      break;
    }
    case ControlKind::Edit: {
      auto* e = static_cast<QLineEdit*>(w);
      if (e->text() != text) e->setText(text);  // leaves the cursor alone while the user types
      break;
    }
    case ControlKind::ComboBox: {
      auto* box = static_cast<QComboBox*>(w);
      // The text is looked up among the model's untranslated items, and the position found is used
      // in the translated box: a match with the second item gives index 1.
      const auto item = std::find(c.items.begin(), c.items.end(), c.text);
      const int index = item == c.items.end() ? -1 : static_cast<int>(item - c.items.begin());
      if (index >= 0)
        box->setCurrentIndex(index);
      else
        box->setEditText(text);
      break;
    }
    case ControlKind::ProgressBar: static_cast<QProgressBar*>(w)->setValue(c.position); break;
    case ControlKind::Memo: show_new_lines(*static_cast<QPlainTextEdit*>(w), c.lines, memo_shown_[c.name]); break;
    case ControlKind::Label: {
      auto* l = static_cast<QLabel*>(w);
      l->setText(shown(c.text));
      if (c.width == 0) l->adjustSize();  // labels size themselves to their caption
      break;
    }
  }
  w->setEnabled(c.enabled);
  w->setVisible(c.visible);
}

void Form1View::show_progress_title(const std::string& job_title) {
  // Kept for retranslate(), which has to build the title again without a new report from a job.
  job_title_ = job_title;
  setWindowTitle(qs(title_with_progress(job_title, shown(model_.Caption()).toStdString())));
}

void Form1View::show_status(const std::string& text) { status_->showMessage(qs(text)); }

void Form1View::drop_paths(const std::vector<std::string>& paths) {
  // Through user_action(), so a closed model ignores the drop and an exception from the handler
  // becomes a message box.
  if (on_drop_ && !paths.empty()) user_action([&] { on_drop_(paths); });
}

void Form1View::dragEnterEvent(QDragEnterEvent* event) {
  // With no can_drop_ set, any drag of local paths is welcome.
  if (!model_.Closed() && !local_paths(event->mimeData()).empty() && (!can_drop_ || can_drop_()))
    event->acceptProposedAction();
}

void Form1View::dropEvent(QDropEvent* event) {
  const std::vector<std::string> paths = local_paths(event->mimeData());
  // Asked again, since the answer may have changed while the drag was over the window.
  if (paths.empty() || (can_drop_ && !can_drop_())) return;
  event->acceptProposedAction();
  drop_paths(paths);
}

void Form1View::closeEvent(QCloseEvent* event) {
  // A refused CloseQuery() keeps the window open and the model untouched. If the model is already
  // closed, the window goes without asking again.
  if (!model_.Closed()) {
    if (!model_.CloseQuery()) {
      event->ignore();
      return;
    }
    model_.Close();
  }
  event->accept();
}

}  // namespace tavo
