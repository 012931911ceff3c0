#pragma once
// The daily number of messages sent with ZARP, kept as day-month-year text and a count.
#include <QString>

struct DataRegisto {
    qint16 dia = 0;
    qint16 mes = 0;
    qint16 ano = 0;
};

DataRegisto lerData(const QString& texto);  // "d-m-yyyy"; all zero when it is not a date
bool mesmoDia(const DataRegisto& a, const DataRegisto& b);
QString textoData(const DataRegisto& d);
DataRegisto hoje();
