#pragma once

// Standard input, output and error that a program was started without
// (`prog >&-`) are taken at once, before anything else opens a file: else
// the first descriptor the program makes (a signalfd, a device, a file)
// takes the number, and what is meant for standard output goes there, or a
// writer waits on it for ever. Each closed one is opened on /dev/null for
// reading only, so that it stays as good as closed: every write to it fails
// (EBADF) and a reader meets the end at once. Call it first thing in main().
void TakeClosedStandardDescriptors();
