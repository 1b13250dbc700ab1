#pragma once

// Texts of the application that more than one front end shows.
inline constexpr const char* APP_CAPTION = "Brevantolemory";
inline constexpr const char* APP_WINDOW_TITLE = "Brevantolemory4.0.0.7 for USB Card";
inline constexpr const char* APP_ABOUT_CAPTION = "About Brevantolemory";
inline constexpr const char* APP_ABOUT_VERSION = "Version 4.0.0.7 For USB Card";

// The line of 36 hyphens that frames longer operations in the log.
inline constexpr const char* LOG_SEPARATOR = "------------------------------------";

// The log lines of opening and closing a device that went as it should
// ("Com1 Is Opened!": "Com", the port's number and the suffix), and the
// line before the firmware file's name; the command line leaves them to
// --verbose.
inline constexpr const char* OPEN_HID_LINE = "Open The HID Interface!";
inline constexpr const char* HID_FOUND_LINE = "Find the HID Device OK!";
inline constexpr const char* OPEN_SERIAL_LINE = "Open Ihe RS232 Interface!";
inline constexpr const char* COM_OPENED_SUFFIX = " Is Opened!";
inline constexpr const char* CLOSE_HID_LINE = "Close HID UPS OK!";
inline constexpr const char* CLOSE_SERIAL_LINE = "Close Serial UPS OK!";
inline constexpr const char* UPS_FILE_NAME_LINE = "The UPS firmware file name is";
inline constexpr const char* USB_FILE_NAME_LINE = "The USB firmware file name is";
