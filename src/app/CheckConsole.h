#pragma once
// The checker prints UTF-8; a Windows console shows it only when told that its output is UTF-8.
namespace corvane::check {
void PrepareUtf8Console();
}
