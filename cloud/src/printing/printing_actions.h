#pragma once
// Action table of the printing area: printer records, cloud print jobs and the company's print
// templates.
#include "actions/action_table.h"
#include "printing/cloud_vendor.h"

namespace pelor::printing {

// `printCode` is how a cloud printer's verification code reaches its user (the server log).
void registerPrintingActions(actions::ActionTable& table, CodePrinter printCode = logCodePrinter());
// Pieces of it, one file each: printers (printer_actions.cpp), cloud print jobs
// (print_job_actions.cpp), templates (template_actions.cpp).
void registerPrinterActions(actions::ActionTable& table, CodePrinter printCode);
void registerPrintJobActions(actions::ActionTable& table);
void registerTemplateActions(actions::ActionTable& table);

// The codes of printing some kind of document. Who holds one sends cloud print jobs and sets a
// template's option values from the print preview.
const std::vector<std::string>& printingCodes();
actions::Rule anyPrinting();
// The codes of who reaches printers: a printer's service address and devices are what the page
// connects and prints with, for those who print or set a waybill template's printer (and the
// administrators, whose page sets printers up). Anyone else's picker shows names.
const std::vector<std::string>& printerReachCodes();

}  // namespace pelor::printing
