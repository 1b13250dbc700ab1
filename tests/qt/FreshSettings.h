#pragma once

#include <gtest/gtest.h>

#include <QSettings>

// Every test starts with the window settings of a first start (the process
// keeps them in a folder of its own, see main.cpp).
class FreshSettings : public testing::EmptyTestEventListener {
    void OnTestStart(const testing::TestInfo& /*test*/) override {
        QSettings(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("brevantolemory"),
                  QStringLiteral("brevantolemory"))
            .clear();
    }
};
