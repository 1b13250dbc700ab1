#pragma once

// Texts of the application that more than one front end shows.
inline constexpr const char* APP_CAPTION = "Brevantolemory";
inline constexpr const char* APP_WINDOW_TITLE = "Brevantolemory4.0.0.7 for USB Card";
inline constexpr const char* APP_ABOUT_CAPTION = "About Brevantolemory";
inline constexpr const char* APP_ABOUT_VERSION = "Version 4.0.0.7 For USB Card";

// The line of 36 hyphens that frames longer operations in the log.
inline constexpr const char* LOG_SEPARATOR = "------------------------------------";
