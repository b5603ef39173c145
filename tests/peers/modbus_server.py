"""A Modbus/TCP I/O module (pymodbus) on loopback, with 32 coils of which 0, 2 and 15 are on.

Usage: modbus_server.py PORT [--refuse-writes]

With --refuse-writes every write of coils is answered with the exception "illegal data address", as a module whose outputs
are locked does, and a line "refused write" goes to standard output; reads still work.
"""
import asyncio
import sys

from pymodbus.datastore import ModbusSequentialDataBlock, ModbusServerContext, ModbusSlaveContext
from pymodbus.server.async_io import ModbusTcpServer

WRITE_FUNCTIONS = (5, 15)


class RefusingWrites(ModbusSlaveContext):
    def validate(self, fc_as_hex, address, count=1):
        if fc_as_hex in WRITE_FUNCTIONS:
            print("refused write", flush=True)
            return False
        return super().validate(fc_as_hex, address, count)


async def serve(port, refuse_writes):
    coils = ModbusSequentialDataBlock(0, [coil in (0, 2, 15) for coil in range(32)])
    slave = (RefusingWrites if refuse_writes else ModbusSlaveContext)(co=coils, zero_mode=True)
    context = ModbusServerContext(slave)
    # Started again on the same port, it finds the connections of its last run waiting to time out.
    await ModbusTcpServer(context, address=("127.0.0.1", port), allow_reuse_address=True).serve_forever()


asyncio.run(serve(int(sys.argv[1]), "--refuse-writes" in sys.argv[2:]))
