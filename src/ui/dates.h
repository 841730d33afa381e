// Date texts of the listings, messages and bank files; month and weekday
// names; month arithmetic and the payment-day search of the due dates.
//
// An empty date is a null QDate. Weekday numbers come in two numberings: the
// "run-time" one, Sunday = 1 to Saturday = 7, and the program's own, Monday =
// 1 to Sunday = 7 (DIANUM).
#pragma once

#include <QDate>
#include <QString>
#include <QStringList>

namespace tolmo::ui {

// The date as text in `format`:
//    5 dd-mm          6 dd-mon         61 mon-yy        8 dd-mm-yy
//    9 dd-mon-yy     10 dd-mm-yyyy     11 dd-mon-yyyy   12 wd,dd-mm-yy
//   13 wd,dd-mon-yy  -10 wd,dd-mon     18 d-name-yyyy (filled to 18)
//   24 d de name de yyyy (filled to 24)
//   35 weekday, d de name de yyyy (filled to 35)
//   -6 ddmmyy        -8 ddmmyyyy       -1008 yyyymmdd
// (mon, wd: the first three letters of the month's and weekday's lower-case
// names; d: the day without leading zero). An empty date, or a format not in
// the list, gives as many blanks as the format's absolute value.
QString DIA(const QDate& date, int format = 10);

// "enero" ... "diciembre", filled or cut to `length`; blanks for a month
// outside 1-12 (or an empty date).
QString MESNOM(int month, int length = 10);
QString MESNOM(const QDate& date, int length = 10);

// "domingo", "lunes" ... "sabado" for run-time weekday 1 (Sunday) to 7,
// filled or cut to `length`; blanks for any other number or an empty date.
QString DIANOM(int weekday, int length = 9);
QString DIANOM(const QDate& date, int length = 9);

// The program's weekday number (Monday 1 ... Sunday 7) of a run-time weekday
// number or of a date; 0 for anything else (an empty date too).
int DIANUM(int weekday);
int DIANUM(const QDate& date);
// The program's weekday number of a date; 0 for an empty date.
int DIASEM(const QDate& date);
// "lunes" (1) ... "domingo" (7); an empty text for any other number.
QString DIANUMNOM(int n);

// Mode 0: "Enero" ... "Diciembre"; a month above 12 is taken modulo 12 (12
// for a multiple of 12), one below 1 gives "ERROR". Mode 3: the same filled
// to 10. (Modes 1 and 2, the lists, are MonthNameList.)
QString MES(int month, int mode = 0);
QString MES(const QDate& date, int mode = 0);
// The twelve capitalised names (mode 1), or with "Sept.", "Novbre." and
// "Dicbre." for September, November and December (mode 2).
QStringList MonthNameList(int mode);

// First and last day of the date's month; an empty date stays empty.
QDate DIAINIMES(const QDate& date);
QDate DIAFINMES(const QDate& date);
// `months` months later (earlier when negative): the same day, or the last
// day of a shorter month.
QDate DIAMESMAS(const QDate& date, int months);

// A date written as year, month and day ("20100315", "2010-03-15",
// "2010/03/15", "2010.03.15") as "dd-mm-yyyy".
QString DIACAMBIARFTO(const QString& text);

// A date text of day, month abbreviation and year ("15/mar/2010",
// "15-MARZO-10"): the day is the text before the first "-" or "/", the year
// the text after the last one, the month the first of "ENE" ... "DIC" found
// anywhere in the text. The date (mode "DIA"); null when it is not one.
QDate DIACAR(const QString& text);
// Mode "CAR": the text "day-mm-year"; mode "DTOS": the date as yyyymmdd
// (8 blanks when it is not a date); any other mode: the date as "dd-mm-yyyy".
QString DIACAR(const QString& text, const QString& mode);

// The payment date: the first date on or after `date` whose day is `day1`
// or `day2`, a day beyond the end of a month meaning that month's last day.
// When both days lie outside 1-31 (or the date is empty) the date is
// returned unchanged.
QDate MESDIA(const QDate& date, int day1, int day2);

// The full year of a year written with one or two digits (0-99): the one in
// the hundred years that start 50 years before the current year (Today()).
// Callers pass only years written that short; any other value is returned
// as it is.
int ExpandTwoDigitYear(int year);

}  // namespace tolmo::ui
