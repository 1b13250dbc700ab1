#pragma once

// Which firmware an update or a preparation is for: the UPS's own or the
// USB interface card's. The one name for it everywhere: the image's target
// (TARGET_UPS, TARGET_CARD) and the request of a preparation take its values.
enum class FirmwareKind { Ups = 1, Card = 2 };
