#pragma once

#include <gtest/gtest.h>

#include <QComboBox>
#include <QMessageBox>
#include <QPushButton>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "FakeHidrawRoot.h"
#include "DialogProbe.h"
#include "Pty.h"
#include "QtWait.h"
#include "TransferPlayer.h"
#include "config/DeviceEntry.h"
#include "base/ControlIds.h"
#include "qt/CLogListBox.h"
#include "qt/DialogWindow.h"
#include "support/TempDir.h"

// Answers every message box shown while it lives with Ok, and counts them.
class OkToEveryBox {
public:
    OkToEveryBox()
        : m_watcher([this](QWidget* shown) {
              if (auto* box = qobject_cast<QMessageBox*>(shown)) {
                  ++m_count;
                  WhenIdle([box] { box->button(QMessageBox::Ok)->click(); });
              }
          }) {}
    int Count() const { return m_count; }

private:
    int m_count = 0;
    ShowWatcher m_watcher;
};

// A window in a working directory of its own, in the service view, whose
// device list names a UPS on a fake hidraw root (entry 0) and a UPS on a
// pseudo-terminal (entry 1), both of model TR3000.
class ServiceWindowFixture : public testing::Test {
protected:
    ServiceWindowFixture() {
        m_root.Activate();
        m_device = m_root.AddDevice(0, CARD_VENDOR_ID, 75, FakeHidrawRoot::VendorDescriptor(9, 36));
        m_dir.Write("UPSDeviceList.ini", "[DEVICELIST]\nDEVICECOUNT=2\n"
                                         "[DEVICE0]\nVID=" + std::to_string(CARD_VENDOR_ID) +
                                             "\nPID=75\nMODEL=TR3000\nINTERFACE=HID\n"
                                             "[DEVICE1]\nVID=0\nPID=0\nMODEL=TR3000\nINTERFACE=COM1\n"
                                             "[COMPORTS]\nCOM1=" + m_pty.SlavePath() + "\n");
        m_cwd = std::make_unique<ScopedCurrentDir>(m_dir.Path());
        m_window = std::make_unique<DialogWindow>();
        m_window->Window().SetServiceView(true);
        m_window->Start();
    }
    // A test that ends with an update still running gets the question to
    // stop it; stopping lets the window close instead of waiting for an answer.
    ~ServiceWindowFixture() override {
        const ShowWatcher stopper([](QWidget* shown) {
            if (auto* box = qobject_cast<QMessageBox*>(shown)) {
                QAbstractButton* answer = box->button(QMessageBox::Yes);
                if (answer == nullptr) {
                    answer = box->button(QMessageBox::Ok);
                }
                WhenIdle([answer] { answer->click(); });
            }
        });
        m_window->Window().close();
    }

    // Opens a device of the list, answering the box a serial open shows.
    void Open(int device) {
        m_window->Window().DeviceCombo().setCurrentIndex(device);
        const OkToEveryBox answerer;
        Button(ctl::IDC_OPEN_DEVICE)->click();
        ASSERT_TRUE(Button(ctl::IDC_CLOSE_DEVICE)->isEnabled());
    }

    // An image of `count` records of 16 bytes as tmp.bin, as a preparation
    // for a UPS over HID would leave it.
    void WriteImage(unsigned count) {
        using namespace transfer_player;
        std::vector<Bytes> records;
        for (unsigned i = 0; i < count; ++i) {
            records.push_back(Record(0x1000 + 16 * i, Counting(static_cast<unsigned char>(i), 16)));
        }
        const Bytes image = Image(records);
        std::ofstream(m_dir.Path() / "tmp.bin", std::ios::binary)
            .write(reinterpret_cast<const char*>(image.data()), static_cast<std::streamsize>(image.size()));
    }

    MainWindow& Window() { return m_window->Window(); }
    DialogProbe Dialog() { return DialogProbe(m_window->Dialog()); }
    QPushButton* Button(int id) { return Window().ControlAs<QPushButton>(id); }
    CLogListBox& Log() { return Window().LogList(); }

    FakeHidrawRoot m_root;
    FakeHidrawRoot::Device* m_device = nullptr;
    Pty m_pty;
    TempDir m_dir;
    std::unique_ptr<ScopedCurrentDir> m_cwd;
    std::unique_ptr<DialogWindow> m_window;
};
