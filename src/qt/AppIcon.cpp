#include "qt/AppIcon.h"

#include <array>

namespace {

constexpr std::array<int, 6> ICON_SIZES = {16, 24, 32, 48, 64, 256};

}  // namespace

// The icons are compiled into the static window library, whose resource
// registration the linker would otherwise drop.
static void RegisterIconResources() { Q_INIT_RESOURCE(resources); }

QIcon AppIcon() {
    static const bool registered = (RegisterIconResources(), true);
    static_cast<void>(registered);
    QIcon icon;
    for (const int size : ICON_SIZES) {
        icon.addFile(QStringLiteral(":/icons/brevantolemory-%1.png").arg(size), QSize(size, size));
    }
    return icon;
}
