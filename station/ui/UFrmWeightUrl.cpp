/*
 * Puts Station::AddressChooser on the screen: the model holds the addresses and decides, the
 * dialog copies its state into the fields. Each show made by the program has the model start over
 * and rebuilds the radio buttons from its entries. A choice goes to the model by index and comes
 * back as the new address with its network label. Saving closes the dialog only when the model
 * reports success, and a flag keeps out a second save or a cancel meanwhile.
 */
#include "station/ui/UFrmWeightUrl.h"

#include "station/core/BusyGuard.h"
#include "station/ui/StationFont.h"
#include "station/ui/UMyUtilsGrid.h"

#include <QButtonGroup>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QShowEvent>
#include <QVBoxLayout>

TFrmWeightUrl::TFrmWeightUrl(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("FrmWeightUrl"));
    setWindowTitle(QStringLiteral("称重服务器网址"));
    setFont(stationFont(18));

    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(16, 16, 16, 16);
    root->setSpacing(12);

    auto* addresses = new QGridLayout();
    addresses->setHorizontalSpacing(10);
    // edit and label refer to the member pointers, so one call builds a row and fills both. The
    // label's object name swaps the first four letters: edt_newUrl gives lbl_newUrl.
    const auto addRow = [&](int row, const QString& caption, const QString& name, QLineEdit*& edit, QLabel*& label) {
        addresses->addWidget(new QLabel(caption, this), row, 0);
        edit = new QLineEdit(this);
        edit->setObjectName(name);
        edit->setReadOnly(true);
        edit->setMinimumWidth(380);
        addresses->addWidget(edit, row, 1);
        label = new QLabel(this);
        label->setObjectName(QStringLiteral("lbl_") + name.mid(4));
        label->setMinimumWidth(90);
        addresses->addWidget(label, row, 2);
    };
    addRow(0, QStringLiteral("当前后台地址:"), QStringLiteral("edt_currentUrl"), edt_currentUrl, lbl_currentUrl);
    addRow(1, QStringLiteral("新的后台地址:"), QStringLiteral("edt_newUrl"), edt_newUrl, lbl_newUrl);
    addresses->setColumnStretch(1, 1);
    root->addLayout(addresses);

    RadioGroup_url = new QGroupBox(QStringLiteral("选择 网址切换 "), this);
    RadioGroup_url->setObjectName(QStringLiteral("RadioGroup_url"));
    // The layout installs itself in the group box, which then owns it; FormShow reaches it through
    // layout().
    new QVBoxLayout(RadioGroup_url);
    m_group = new QButtonGroup(this);
    // Comes with clicks, not with setChecked. The id is the entry's index, given to the button in
    // FormShow.
    connect(m_group, &QButtonGroup::idClicked, this, [this](int id) { RadioGroup_urlClick(id); });
    root->addWidget(RadioGroup_url, 1);

    auto* buttons = new QHBoxLayout();
    buttons->addStretch(1);
    BtnSave = new QPushButton(QStringLiteral("保存更新"), this);
    BtnSave->setObjectName(QStringLiteral("BtnSave"));
    BtnClose = new QPushButton(QStringLiteral("取消"), this);
    BtnClose->setObjectName(QStringLiteral("BtnClose"));
    for (QPushButton* b : {BtnSave, BtnClose}) {
        b->setAutoDefault(false);
        b->setMinimumSize(140, 44);
        buttons->addWidget(b);
    }
    root->addLayout(buttons);

    connect(BtnSave, &QPushButton::clicked, this, [this] { BtnSaveClick(); });
    connect(BtnClose, &QPushButton::clicked, this, [this] { reject(); });
}

void TFrmWeightUrl::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (!event->spontaneous()) {
        FormShow();
    }
}

void TFrmWeightUrl::FormShow() {
    m_model.show();
    edt_currentUrl->setText(m_model.currentUrl);
    lbl_currentUrl->setText(Station::AddressChooser::NetworkLabel(m_model.currentUrl));
    edt_newUrl->clear();
    lbl_newUrl->clear();
    // deleteLater destroys the buttons only back in the event loop, so they leave the group and
    // the layout at once. Otherwise their ids would clash with the new ones, which start at 0
    // again.
    for (QRadioButton* b : urlButtons) {
        m_group->removeButton(b);
        RadioGroup_url->layout()->removeWidget(b);
        b->hide();
        b->deleteLater();
    }
    urlButtons.clear();
    // No button starts checked, so the fields of the new address stay empty until the first click.
    for (int i = 0; i < m_model.entries.size(); ++i) {
        auto* b = new QRadioButton(m_model.entries[i], RadioGroup_url);
        b->setObjectName(QStringLiteral("RadioGroup_url_%1").arg(i));
        RadioGroup_url->layout()->addWidget(b);
        m_group->addButton(b, i);
        urlButtons.push_back(b);
    }
    adjustSize();
}

void TFrmWeightUrl::RadioGroup_urlClick(int index) {
    m_model.choose(index);
    edt_newUrl->setText(m_model.newUrl);
    lbl_newUrl->setText(Station::AddressChooser::NetworkLabel(m_model.newUrl));
}

void TFrmWeightUrl::BtnSaveClick() {
    if (m_stepRunning) {
        return;
    }
    // Clicks can arrive while the save or the prompt box below handles events. No line here clears
    // the flag; that is left to the guard when the method ends.
    Station::BusyGuard running(m_stepRunning);
    const Station::FormStep step = m_model.save();
    if (!step.message.isEmpty()) {
        UMyUtils::ShowPromptBox(this, step.message, step.ok ? QMessageBox::Information : QMessageBox::Warning);
    }
    if (!step.ok) {
        // The model names the field by its object name. The first radio button takes the focus for
        // the group, or the box itself when there are no entries; the cast gives both branches one
        // type.
        if (step.focus == RadioGroup_url->objectName()) {
            (urlButtons.empty() ? static_cast<QWidget*>(RadioGroup_url) : urlButtons.front())->setFocus();
        }
        return;
    }
    // accept does not pass through reject, so the flag that is still set does not block it.
    accept();
}

// The cancel button, Escape and the window's close box all arrive here, so the model hears of the
// cancel whichever was used.
void TFrmWeightUrl::reject() {
    if (m_stepRunning) { // the address's login is under way: its end decides
        return;
    }
    m_model.cancel();
    QDialog::reject();
}
