/*
 * Gives the interface its destructor and a default print through a TransferTicketPrint made for
 * each ticket.
 */
#include "flows/CardWeighing.h"

namespace flows {

CardWeighing::~CardWeighing() = default;

bool CardWeighing::PrintTicket(Station::FlowTicket ticket, const Station::FlowTicketRecords& records) {
    Station::TransferTicketPrint tickets;
    return tickets.print(ticket, records);
}

} // namespace flows
