"""A Modbus/TCP I/O module (pymodbus) on loopback, with 32 coils of which 0, 2 and 15 are on.

Usage: modbus_server.py PORT [--refuse-writes [N]]

With --refuse-writes every write of coils is answered with the exception "illegal data address", as a module whose outputs
are locked does, and a line "refused write" goes to standard output; reads still work. With a number N the first N writes are
taken, as by a module that is locked while it runs.
"""
import asyncio
import sys

from pymodbus.datastore import ModbusSequentialDataBlock, ModbusServerContext, ModbusSlaveContext
from pymodbus.server.async_io import ModbusTcpServer

WRITE_FUNCTIONS = (5, 15)


class RefusingWrites(ModbusSlaveContext):
    taken = 0

    def validate(self, fc_as_hex, address, count=1):
        if fc_as_hex in WRITE_FUNCTIONS:
            if self.taken > 0:
                self.taken -= 1
            else:
                print("refused write", flush=True)
                return False
        return super().validate(fc_as_hex, address, count)


async def serve(port, refuse_writes, taken):
    coils = ModbusSequentialDataBlock(0, [coil in (0, 2, 15) for coil in range(32)])
    slave = (RefusingWrites if refuse_writes else ModbusSlaveContext)(co=coils, zero_mode=True)
    slave.taken = taken
    context = ModbusServerContext(slave)
    # Started again on the same port, it finds the connections of its last run waiting to time out.
    await ModbusTcpServer(context, address=("127.0.0.1", port), allow_reuse_address=True).serve_forever()


options = sys.argv[2:]
refusing = "--refuse-writes" in options
after = options[options.index("--refuse-writes") + 1:] if refusing else []
asyncio.run(serve(int(sys.argv[1]), refusing, int(after[0]) if after and after[0].isdigit() else 0))
