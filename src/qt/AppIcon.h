#pragma once

#include <QIcon>

// The application's icon in every size it is drawn in.
QIcon AppIcon();
