"""A Modbus/TCP I/O module (pymodbus) on loopback, with 32 coils of which 0, 2 and 15 are on. Usage: modbus_server.py PORT"""
import asyncio
import sys

from pymodbus.datastore import ModbusSequentialDataBlock, ModbusServerContext, ModbusSlaveContext
from pymodbus.server.async_io import ModbusTcpServer


async def serve(port):
    coils = ModbusSequentialDataBlock(0, [coil in (0, 2, 15) for coil in range(32)])
    context = ModbusServerContext(ModbusSlaveContext(co=coils, zero_mode=True))
    await ModbusTcpServer(context, address=("127.0.0.1", port)).serve_forever()


asyncio.run(serve(int(sys.argv[1])))
