/*
 * Asks the user for a file to save to and completes the typed name with the wanted suffix. The
 * name is rewritten when the user confirms, before Qt's own dialog code reads it, so Qt's question
 * about overwriting concerns the final name. An accepted choice also has its folder remembered
 * under the setup's kind.
 */
#include "ui/save_dialog.h"

#include <QLineEdit>

namespace {

// Such input is left unchanged, since a suffix would turn ".." into a file name like "...csv".
bool moves_between_folders(const QString& typed) {
    if (typed.isEmpty() || typed.contains(QLatin1Char('"')) || typed.endsWith(QLatin1Char('/')))
        return true;
    const QString name = typed.section(QLatin1Char('/'), -1);
    return name == QLatin1String(".") || name == QLatin1String("..") || name == QLatin1String("~");
}

}  // namespace

QString with_suffix(const QString& typed, const QString& suffix, suffix_rule rule) {
    if (suffix.isEmpty() || moves_between_folders(typed)) return typed;
    // Only the last path part counts, so a dot in a folder name does not pass for a suffix.
    const QString name = typed.section(QLatin1Char('/'), -1);
    // With suffix "csv", "shoes.v2" becomes "shoes.v2.csv" under when_missing; the other rule
    // keeps it, as it already has a dot.
    bool keep = rule == suffix_rule::when_missing
                    ? name.endsWith(QLatin1Char('.') + suffix, Qt::CaseInsensitive)
                    : name.contains(QLatin1Char('.'));
    return keep ? typed : typed + QLatin1Char('.') + suffix;
}

save_file_dialog::save_file_dialog(QWidget* owner, const save_dialog_setup& setup)
    : QFileDialog(owner, setup.title), suffix_(setup.suffix), rule_(setup.rule) {
    // The desktop's own dialog would interpret the name before the rule could apply.
    setOption(QFileDialog::DontUseNativeDialog);
    setAcceptMode(QFileDialog::AcceptSave);
    setFileMode(QFileDialog::AnyFile);
    setNameFilter(setup.filter_text);
    setDefaultSuffix(setup.suffix);
    setDirectory(start_folder(setup.kind));
}

void save_file_dialog::accept() {
    // Finds Qt's name field by its internal object name, which exists only in the non-native
    // dialog; if the lookup fails, the name goes on unchanged.
    if (auto* edit = findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))) {
        QString fixed = with_suffix(edit->text(), suffix_, rule_);
        if (fixed != edit->text()) edit->setText(fixed);
    }
    QFileDialog::accept();
}

QString show_save_dialog(QWidget* owner, const save_dialog_setup& setup) {
    save_file_dialog dialog(owner, setup);
    // An empty result means that nothing was chosen, and no folder is remembered.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return QString();
    QString chosen = dialog.selectedFiles().first();
    (void)remember_folder(setup.kind, folder_of(chosen));
    return chosen;
}

QString folder_of(const QString& path) {
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    if (slash < 0) return QString();
    // "/a.csv" gives "/", as cutting at the slash would leave an empty string, the answer for a
    // path without a folder.
    return slash == 0 ? QStringLiteral("/") : path.left(slash);
}
