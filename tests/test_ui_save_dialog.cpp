// The save dialogs on the offscreen platform: the suffix rule before the dialog reads the name,
// the remembered folders, and Qt's own texts (the overwrite question) in Chinese.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>

#include "support/temp_dir.h"
#include "ui/desktop_integration.h"
#include "ui/dialog_folders.h"
#include "ui/save_dialog.h"

namespace {

constexpr int POLL_MS = 10;
constexpr int GIVE_UP_MS = 5000;

QApplication* qt_app() {
    static int argc = 1;
    static char name[] = "test_ui_save_dialog";
    static char* argv[] = {name, nullptr};
    static QApplication* app = [] {
        auto* made = new QApplication(argc, argv);
        load_qt_translations();
        return made;
    }();
    return app;
}

const save_dialog_setup package_spec{save_kind::package, QStringLiteral("淘宝数据包(CSV) 保存到..."),
                                    QStringLiteral("csv文件 (*.csv)"), QStringLiteral("csv"),
                                    suffix_rule::when_missing};
const save_dialog_setup address_spec{save_kind::address_list, QStringLiteral("宝贝地址保存到..."),
                                    QStringLiteral("文本文件 (*.txt)"), QStringLiteral("txt"),
                                    suffix_rule::when_no_suffix};

// A home folder with a documents folder, and the settings folder inside it.
struct folders_fixture : ::testing::Test {
    temp_dir home;
    std::string documents;

    void SetUp() override {
        qt_app();
        documents = home.file("Documents");
        std::filesystem::create_directories(documents);
        setenv("HOME", home.path.c_str(), 1);
        setenv("XDG_CONFIG_HOME", home.file("config").c_str(), 1);
    }
    void TearDown() override { unsetenv("XDG_CONFIG_HOME"); }

    QString q(const std::string& path) { return QString::fromStdString(path); }
    std::string state_text() {
        QFile file(q(home.file("config/baobei-copy/dialog_folders.conf")));
        return file.open(QIODevice::ReadOnly) ? file.readAll().toStdString() : std::string("-");
    }
};

// What one run of the dialog met.
struct dialog_run {
    QString start_folder;
    QString save_caption;
    QStringList labels;
    QString question;  // the overwrite question, empty when none came
    QString chosen;
};

// Shows the save dialog of `setup`, types `name` and presses the save button; answers an
// overwrite question with `replace`. A dialog still open after GIVE_UP_MS is cancelled.
dialog_run run_dialog(const save_dialog_setup& setup, const QString& name, bool replace = true) {
    dialog_run run;
    QTimer poll;
    poll.setInterval(POLL_MS);
    bool typed = false;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        QWidget* modal = QApplication::activeModalWidget();
        if (auto* box = qobject_cast<QMessageBox*>(modal)) {
            run.question = box->text();
            QTimer::singleShot(0, box->button(replace ? QMessageBox::Yes : QMessageBox::No),
                               &QAbstractButton::click);
        } else if (auto* dialog = qobject_cast<QFileDialog*>(modal); dialog && typed) {
            if (!run.question.isEmpty()) dialog->reject();  // declined: the dialog stays open
        } else if (dialog) {
            typed = true;
            run.start_folder = dialog->directory().absolutePath();
            for (QLabel* label : dialog->findChildren<QLabel*>()) run.labels << label->text();
            QPushButton* save =
                dialog->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Save);
            run.save_caption = save->text();
            dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->setText(name);
            // Clicked from its own timer: the question it brings must not block this one.
            QTimer::singleShot(0, save, &QPushButton::click);
        }
    });
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, [] {
        if (auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget()))
            dialog->reject();
    });
    poll.start();
    guard.start(GIVE_UP_MS);
    run.chosen = show_save_dialog(nullptr, setup);
    return run;
}

struct suffix_case {
    const char* typed;
    suffix_rule rule;
    const char* expected;
};

TEST(save_dialog, suffix_rule_applies_to_the_typed_name) {
    const suffix_case cases[] = {
        {"shop", suffix_rule::when_missing, "shop.csv"},
        {"shop.CSV", suffix_rule::when_missing, "shop.CSV"},
        {"shop.v2", suffix_rule::when_missing, "shop.v2.csv"},  // the package's ".csv" rule
        {"sub/shop", suffix_rule::when_missing, "sub/shop.csv"},
        {"/abs/path/shop", suffix_rule::when_missing, "/abs/path/shop.csv"},
        {"list", suffix_rule::when_no_suffix, "list.txt"},
        {"list.dat", suffix_rule::when_no_suffix, "list.dat"},
        // Moves between folders stay as typed.
        {"", suffix_rule::when_missing, ""},
        {"..", suffix_rule::when_missing, ".."},
        {"sub/.", suffix_rule::when_missing, "sub/."},
        {"shop/", suffix_rule::when_missing, "shop/"},
        {"~", suffix_rule::when_no_suffix, "~"},
        {"\"a\" \"b\"", suffix_rule::when_missing, "\"a\" \"b\""},
    };
    for (const suffix_case& c : cases) {
        QString suffix = c.rule == suffix_rule::when_missing ? "csv" : "txt";
        EXPECT_EQ(c.expected, with_suffix(QString::fromUtf8(c.typed), suffix, c.rule).toStdString())
            << c.typed;
    }
}

TEST_F(folders_fixture, each_dialog_starts_in_documents_then_in_its_last_folder) {
    EXPECT_EQ(documents, start_folder(save_kind::package).toStdString());
    EXPECT_EQ("-", state_text());

    std::string shop_dir = home.file("店铺 一");
    std::filesystem::create_directories(shop_dir);
    EXPECT_TRUE(remember_folder(save_kind::package, q(shop_dir)));
    EXPECT_EQ(shop_dir, start_folder(save_kind::package).toStdString());
    EXPECT_EQ(documents, start_folder(save_kind::address_list).toStdString());

    EXPECT_TRUE(remember_folder(save_kind::address_list, q(home.path)));
    EXPECT_EQ(shop_dir, start_folder(save_kind::package).toStdString());
    EXPECT_EQ(home.path, start_folder(save_kind::address_list).toStdString());
    EXPECT_EQ("# The folders the save dialogs start in.\naddress_list = " + home.path +
                  "\npackage = " + shop_dir + "\n",
              state_text());
    // No temporary file is left beside it.
    EXPECT_EQ(1u, QDir(q(home.file("config/baobei-copy"))).entryList(QDir::Files).size());

    // A folder that went away: back to documents.
    std::filesystem::remove(shop_dir);
    EXPECT_EQ(documents, start_folder(save_kind::package).toStdString());
}

TEST_F(folders_fixture, odd_folders_and_state_files_are_refused) {
    EXPECT_FALSE(remember_folder(save_kind::package, QStringLiteral("/tmp/a\nb")));
    EXPECT_FALSE(remember_folder(save_kind::package, QStringLiteral("/tmp/a\rb")));
    EXPECT_EQ("-", state_text());

    // A relative folder or a state file far too large is not taken.
    std::filesystem::create_directories(home.file("config/baobei-copy"));
    home.write("config/baobei-copy/dialog_folders.conf", "package = relative/folder\n");
    EXPECT_EQ(documents, start_folder(save_kind::package).toStdString());
    std::string huge = "package = " + home.path + "\n" + std::string(DIALOG_FOLDERS_LIMIT, '#');
    home.write("config/baobei-copy/dialog_folders.conf", huge);
    EXPECT_EQ(documents, start_folder(save_kind::package).toStdString());

    // No documents folder: the home folder.
    std::filesystem::remove(documents);
    EXPECT_EQ(QDir(q(home.path)).absolutePath(), start_folder(save_kind::address_list));
}

TEST_F(folders_fixture, a_name_like_a_package_folder_saves_the_csv_after_asking_in_chinese) {
    // A package saved before: "shop.csv" beside its folder "shop", in the program's current
    // folder (the dialog's own suffix rule reads a bare name against the current folder).
    std::filesystem::create_directories(documents + "/shop/desc");
    home.write("Documents/shop.csv", "old");
    std::filesystem::path saved_cwd = std::filesystem::current_path();
    std::filesystem::current_path(documents);
    dialog_run run = run_dialog(package_spec, QStringLiteral("shop"));
    std::filesystem::current_path(saved_cwd);
    EXPECT_EQ(documents, run.start_folder.toStdString());
    EXPECT_EQ(documents + "/shop.csv", run.chosen.toStdString());
    // Qt's own question, in Chinese.
    EXPECT_EQ("shop.csv 已存在。\n您想要替换它吗？", run.question.toStdString());
    EXPECT_TRUE(run.save_caption.contains(QStringLiteral("保存")))
        << run.save_caption.toStdString();
    EXPECT_TRUE(run.labels.join(QLatin1Char('|')).contains(QStringLiteral("文件名")))
        << run.labels.join(QLatin1Char('|')).toStdString();

    // The same by its full name; declining the question keeps the dialog open, and cancelled
    // then, nothing is chosen.
    run = run_dialog(package_spec, q(documents + "/shop"), false);
    EXPECT_EQ("shop.csv 已存在。\n您想要替换它吗？", run.question.toStdString());
    EXPECT_TRUE(run.chosen.isEmpty());
}

TEST_F(folders_fixture, chosen_folders_are_remembered_per_dialog) {
    std::string elsewhere = home.file("elsewhere");
    std::filesystem::create_directories(elsewhere);

    dialog_run run = run_dialog(package_spec, q(elsewhere + "/new"));
    EXPECT_EQ(elsewhere + "/new.csv", run.chosen.toStdString());
    EXPECT_TRUE(run.question.isEmpty());

    run = run_dialog(package_spec, QStringLiteral("second"));
    EXPECT_EQ(elsewhere, run.start_folder.toStdString());
    EXPECT_EQ(elsewhere + "/second.csv", run.chosen.toStdString());

    // The address list keeps its own folder, and its ".txt" only for a name without a suffix.
    run = run_dialog(address_spec, QStringLiteral("list"));
    EXPECT_EQ(documents, run.start_folder.toStdString());
    EXPECT_EQ(documents + "/list.txt", run.chosen.toStdString());
    run = run_dialog(address_spec, QStringLiteral("list.dat"));
    EXPECT_EQ(documents + "/list.dat", run.chosen.toStdString());
}

}  // namespace
