#pragma once

// Which firmware an update or a preparation is for: the UPS's own or the
// USB interface card's. Apart from the dialog so that a front end can name
// it without the dialog's header.
enum class FirmwareKind { Ups, Card };
