#pragma once
#include "schemaupgrade.h"

#include <vector>

// The tables that keep the papers attached to records (scans, policies, invoices, photos):
// what each paper is, read by every list of papers, and apart from it the bytes, read only
// when a paper is opened or backed up. Older databases lack them: they are steps of the
// upgrade list.
namespace papertables {

constexpr const char *Table = "附件";
constexpr const char *ContentTable = "附件内容";
// Which paper a reminder (by its row in warning) is about.
constexpr const char *ReminderTable = "提醒附件";

std::vector<schemaupgrade::Step> steps();

} // namespace papertables
